// The one ordered path for the program's typing.
#pragma once

#include <functional>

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
};

}  // namespace velutrin::input
