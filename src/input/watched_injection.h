// The program's input as it goes out: before each send the unseen-input
// watch looks at the session's last input, so that a key the user let go of
// where no hook saw is found between the program's own keys, and after it
// notes where the session stands.
#pragma once

#include "input/unseen_input_watch.h"
#include "platform/input_injection.h"
#include "platform/input_ports.h"

namespace velutrin::input {

class WatchedInjection final : public platform::InputInjection {
 public:
  WatchedInjection(platform::InputInjection& injection, UnseenInputWatch& watch)
      : injection_(injection), watch_(watch) {}

  platform::SendInputResult send_input(std::span<const platform::InputRecord> records) override {
    watch_.before_program_input();
    platform::SendInputResult result = injection_.send_input(records);
    watch_.after_program_input();
    return result;
  }

 private:
  platform::InputInjection& injection_;
  UnseenInputWatch& watch_;
};

// The same ports with the program's input going out through `injection`.
[[nodiscard]] inline platform::InputPorts with_injection(const platform::InputPorts& ports,
                                                         platform::InputInjection& injection) {
  return {injection,     ports.key_state, ports.hooks,         ports.messages,  ports.layouts,
          ports.windows, ports.hotkeys,   ports.message_boxes, ports.last_input};
}

}  // namespace velutrin::input
