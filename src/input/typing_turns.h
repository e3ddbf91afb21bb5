// The one ordered path for the program's typing.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

namespace velutrin::input {

// The program's typing into the window in front: every sequence the program
// injects (a re-typing, a remapped shortcut, a paste of dictation, an AI
// result, a history entry, a text operation) takes its turn on this one
// path, so none lands in the middle of another, and the user's keys typed
// meanwhile wait and follow it in their order.
class TypingTurns {
 public:
  virtual ~TypingTurns() = default;
  // Runs `typing` once every re-typing decided before it has been typed;
  // blocks meanwhile. Never on a hook thread. `typing` says whether it
  // typed anything but modifiers: only then has the text at the caret changed.
  virtual void type_in_turn(const std::function<bool()>& typing) = 0;
  // From a hook, at one of the user's keys sent again after a re-typing that
  // starts the program's typing (a remapped shortcut): the turn is asked for
  // right there, so the user's keys that come back after that key wait for
  // it. None when nothing waits; the typing then asks as ever.
  [[nodiscard]] virtual std::optional<std::uint64_t> ask_for_turn_at_replayed_key() { return std::nullopt; }
  // type_in_turn, in the turn asked for so; give_up_turn when it will not type.
  virtual void type_in_asked_turn(std::uint64_t /*ticket*/, const std::function<bool()>& typing) { type_in_turn(typing); }
  virtual void give_up_turn(std::uint64_t /*ticket*/) {}
};

}  // namespace velutrin::input
