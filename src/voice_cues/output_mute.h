// The default output's mute while recordings run. One recording at a time
// owns the mute: it mutes only a device it found sounding, and only the
// owner's end lifts the mute, back to what it found. A mute the user set
// before is never touched, a recording that has ended can no longer mute
// (a late timer is harmless), and the check and the switch are one step.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>

#include "platform/audio_output.h"

namespace velutrin::voice_cues {

class OutputMuteOwner {
 public:
  explicit OutputMuteOwner(platform::AudioOutput& output) : output_(output) {}
  ~OutputMuteOwner() { release_all(); }
  OutputMuteOwner(const OutputMuteOwner&) = delete;
  OutputMuteOwner& operator=(const OutputMuteOwner&) = delete;

  // Recording `id` (ids only grow) mutes the output, unless it has ended.
  void mute_for(std::uint64_t id);
  // Recording `id` ended; the mute it (or an older recording) holds is
  // lifted. False when this id was already seen to end.
  bool release(std::uint64_t id);
  // The program ends: no mute of ours outlives it.
  void release_all();

  [[nodiscard]] std::optional<std::uint64_t> owner() const;

 private:
  void unmute_locked();

  platform::AudioOutput& output_;
  mutable std::mutex mutex_;
  std::optional<std::uint64_t> owner_;
  std::uint64_t ended_through_{0};
};

}  // namespace velutrin::voice_cues
