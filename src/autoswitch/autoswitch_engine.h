// The auto-switching engine: it rebuilds the word being typed from key
// events, judges each finished word, and has wrong-layout words erased and
// typed again in the right layout. process_key_event runs on the keyboard
// hook thread and returns at once; every wait runs on a short-lived worker.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "autoswitch/commit_decision.h"
#include "autoswitch/dictionaries.h"
#include "autoswitch/engine_log.h"
#include "autoswitch/engine_settings.h"
#include "autoswitch/engine_state.h"
#include "autoswitch/focus_probe.h"
#include "autoswitch/modifier_release.h"
#include "autoswitch/retyper.h"
#include "common/clock.h"
#include "common/sleeper.h"
#include "common/spawner.h"
#include "platform/input_ports.h"

namespace velutrin::autoswitch {

struct EnginePorts {
  platform::InputPorts input;
  Clock& clock;
  Sleeper& sleeper;
  Spawner& spawner;
  const Dictionaries& dictionaries;
  ModifierRelease& modifiers;
  EngineLog& log;
  // Records a usage-statistics event; never waits.
  std::function<void(std::string_view)> track_event;
  // The user's manual conversion (double Shift). It must end with
  // finish_double_shift_action(); without one the taps are only counted.
  std::function<void()> double_shift_action;
};

class AutoswitchEngine {
 public:
  explicit AutoswitchEngine(EnginePorts ports);
  AutoswitchEngine(const AutoswitchEngine&) = delete;
  AutoswitchEngine& operator=(const AutoswitchEngine&) = delete;

  // One key event from the keyboard hook; true when the hook must swallow it.
  bool process_key_event(platform::VirtualKey vk, std::uint16_t scan, std::uint32_t message, std::uint32_t flags,
                         std::uint64_t extra_info, bool voice_chord_held);

  // Holds a key message back until the running re-typing has ended.
  void queue_deferred_key_event(platform::VirtualKey vk, std::uint16_t scan, std::uint32_t message,
                                std::uint32_t hook_flags);
  // Sends the held-back keys as typed keys (no marker), in one batch.
  void replay_deferred_keys();
  [[nodiscard]] std::size_t deferred_key_count() const;

  // Settings: the hook's engine switch, and the rest as one snapshot.
  void set_hook_enabled(bool enabled);
  void apply_settings(EngineSettings settings);
  [[nodiscard]] std::shared_ptr<const EngineSettings> settings() const { return settings_.load(); }

  // Forgets the word, the pending delimiter, the last commit and a first Shift tap.
  void clear_typing_buffer();
  // Also forgets the suppression, the prompt flag and the queued key-downs.
  void reset_session_state();
  void clear_pending_delimiter();

  // Judges the word in the buffer; true when a re-typing was scheduled.
  bool commit_word(std::string delimiter, bool in_doc);

  void record_last_commit(CommitRecord record);
  [[nodiscard]] LastCommitInfo last_commit() const;
  void set_suppression(SuppressionRecord record);
  [[nodiscard]] std::string current_word() const;
  [[nodiscard]] bool replacement_active() const { return replacement_active_.load(); }
  void set_dictionary_prompt_active(bool active) { dictionary_prompt_active_.store(active); }
  void finish_double_shift_action() { shift_action_pending_.store(false); }

  // The page command: Russian becomes US English, any other layout Russian.
  void toggle_layout() { retyper_.toggle_layout(); }

  // Replacements for the user's own conversion; each takes the one-at-a-time guard.
  bool guarded_replace_recent_word(const std::string& word, const std::string& converted,
                                   const std::string& delimiter, Language target, bool erase_delimiter);
  bool guarded_replace_current_word(const std::string& word, const std::string& converted, Language target);

 private:
  bool key_down(platform::VirtualKey vk, std::uint16_t scan, std::uint32_t message, std::uint32_t flags);
  void key_up(platform::VirtualKey vk, bool voice_chord_held);
  void handle_shift_tap();
  void note_focus();
  void append_to_word(char32_t c);
  std::u32string take_pending_delimiter();
  void set_pending_delimiter(std::u32string text, platform::VirtualKey vk);
  void commit_pending(std::u32string text);
  void start_pending_commit_timer(platform::VirtualKey vk);
  bool schedule(const PlannedReplacement& plan, bool beep);
  bool run_replacement(const PlannedReplacement& plan);
  void release_claim_and_replay();
  bool take_only_deferred_key(platform::VirtualKey vk, std::uint32_t message);
  void reset_last_commit();
  bool spawn(std::function<void()> body);

  EnginePorts ports_;
  FocusProbe focus_;
  Retyper retyper_;

  std::atomic<std::shared_ptr<const EngineSettings>> settings_{std::make_shared<const EngineSettings>()};
  std::atomic<bool> hook_enabled_{true};
  std::atomic<bool> replacement_active_{false};
  std::atomic<bool> dictionary_prompt_active_{false};
  std::atomic<bool> shift_action_pending_{false};
  std::atomic<bool> shift_combined_with_key_{false};
  std::atomic<platform::Hwnd> last_foreground_window_{0};
  std::atomic<Millis::rep> last_key_event_at_{0};

  mutable std::mutex word_mutex_;
  std::u32string word_;

  mutable std::mutex pending_mutex_;
  std::u32string pending_text_;
  platform::VirtualKey pending_vk_{0};

  mutable std::mutex commit_mutex_;
  LastCommitInfo last_commit_;

  mutable std::mutex shift_mutex_;
  ShiftTapState shift_;

  mutable std::mutex deferred_mutex_;
  std::vector<DeferredKeyMessage> deferred_;

  mutable std::mutex suppression_mutex_;
  std::optional<SuppressionRecord> suppression_;
};

}  // namespace velutrin::autoswitch
