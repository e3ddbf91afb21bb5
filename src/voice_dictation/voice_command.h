// What the hotkey, the settings and the microphone ask of the dictation
// controller: commands carried to its one worker in arrival order.
#pragma once

#include <cstdint>

namespace velutrin::voice_dictation {

enum class VoiceCommandCode : std::uint8_t { none = 0, start = 1, stop = 2, cancel = 3 };

struct VoiceCommand {
  std::uint64_t generation{0};
  VoiceCommandCode code{VoiceCommandCode::none};
  friend bool operator==(const VoiceCommand&, const VoiceCommand&) = default;
};

// Where commands go. Never blocks for long and never fails visibly: the
// hook thread queues through it.
class VoiceCommandSink {
 public:
  virtual ~VoiceCommandSink() = default;
  virtual void queue_voice_command(VoiceCommand command) = 0;
};

}  // namespace velutrin::voice_dictation
