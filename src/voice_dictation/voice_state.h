// The state every part of dictation shares without a lock: the published
// copy of the dictation settings, and the flags and counters that say what
// dictation is doing. One object, owned by the composition root and handed
// to each part, so tests build a fresh one.
#pragma once

#include <atomic>
#include <cstdint>

#include "config/app_config.h"

namespace velutrin::voice_dictation {

// The dictation keys of the settings, as published.
struct VoiceSettingsSnapshot {
  bool enabled{true};
  bool cues_enabled{true};  // the sounds setting, and only while dictation is on
  bool ctrl{true};
  bool alt{false};
  bool shift{true};
  std::uint32_t vk{0};
  std::uint32_t scan_code{0};
  bool live_mode{false};

  [[nodiscard]] static VoiceSettingsSnapshot from_config(const config::GeneralConfig& general);
};

struct VoiceState {
  // Published settings; written only by publish().
  std::atomic<bool> enabled{true};
  std::atomic<bool> cues_enabled{true};
  std::atomic<bool> hotkey_ctrl{true};
  std::atomic<bool> hotkey_alt{false};
  std::atomic<bool> hotkey_shift{true};
  std::atomic<std::uint32_t> hotkey_vk{0};
  std::atomic<std::uint32_t> hotkey_scan_code{0};
  std::atomic<bool> live_mode{false};

  // The chord as the hook last saw it, and the count of resets that makes an
  // older view of it stale.
  std::atomic<bool> hotkey_held{false};
  std::atomic<std::uint64_t> hotkey_generation{1};

  // Raised for every start and every cancel; a stop carries the value.
  std::atomic<std::uint64_t> command_generation{0};
  std::atomic<bool> starting{false};
  std::atomic<bool> recording{false};
  std::atomic<bool> transcribing{false};
  std::atomic<std::uint64_t> recording_id{0};
  std::atomic<std::uint64_t> start_token{0};
  std::atomic<std::uint64_t> live_generation{0};

  // Stores the values in the order readers rely on: enabled first.
  void publish(const VoiceSettingsSnapshot& settings);
  [[nodiscard]] VoiceSettingsSnapshot published() const;
};

}  // namespace velutrin::voice_dictation
