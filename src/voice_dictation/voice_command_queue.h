// The controller's command queue: any thread queues without waiting for a
// command in hand, and one owned worker handles them in arrival order.
#pragma once

#include <functional>

#include "common/serial_worker.h"
#include "voice_dictation/voice_command.h"

namespace velutrin::voice_dictation {

class VoiceCommandQueue final : public VoiceCommandSink {
 public:
  explicit VoiceCommandQueue(Sleeper& sleeper) : worker_(sleeper, "voice commands") {}

  // Commands queued before the start wait for it.
  [[nodiscard]] Status start(Spawner& spawner, std::function<void(VoiceCommand)> handler) {
    handler_ = std::move(handler);
    return worker_.start(spawner);
  }
  // Ends the worker after the command in hand.
  void stop() { worker_.stop(); }
  void queue_voice_command(VoiceCommand command) override {
    worker_.post([this, command] { handler_(command); });
  }

 private:
  std::function<void(VoiceCommand)> handler_;
  SerialWorker worker_;  // last: joined before the handler goes
};

}  // namespace velutrin::voice_dictation
