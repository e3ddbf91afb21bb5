// The session the hooks, injection and layouts run in, with the time they
// run on: the real Windows session on Windows; on Linux, which has no
// session-wide hooks, the simulated one.
#pragma once

#include <memory>

#include "common/clock.h"
#include "common/sleeper.h"
#include "common/spawner.h"
#include "platform/input_ports.h"

namespace velutrin::platform {

class InputSession {
 public:
  virtual ~InputSession() = default;
  [[nodiscard]] virtual InputPorts ports() = 0;
  [[nodiscard]] virtual Clock& clock() = 0;
  [[nodiscard]] virtual Sleeper& sleeper() = 0;
  // Threads that wait on the session (the hook threads) start through this.
  [[nodiscard]] virtual Spawner& spawner() = 0;
  // Whether the session's low-level hooks see what the user types on the
  // desktop. The Linux build's session is the simulated one, which sees only
  // what tests type into it: what rests on the hooks there (layout
  // switching, remaps, the dictation chord, shortcuts only the hook matches)
  // is not offered to the user.
  [[nodiscard]] virtual bool hooks_see_user_input() const { return true; }
};

std::unique_ptr<InputSession> make_input_session();

}  // namespace velutrin::platform
