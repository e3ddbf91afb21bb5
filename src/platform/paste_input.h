// The input with which a paste reaches another program: key injection, the
// key state the injector polls, and the window calls that find the window in
// front and bring it back. On Windows these are the input session's own
// (SendInput, SetForegroundWindow). The Linux build's input session is the
// simulated one, so there a paste goes to the X server instead: XTest key
// events into the focused window and the window manager's active window.
#pragma once

#include <memory>

#include "common/clock.h"
#include "common/result.h"
#include "common/sleeper.h"
#include "common/spawner.h"
#include "platform/input_injection.h"
#include "platform/input_session.h"
#include "platform/key_state.h"
#include "platform/window_system.h"

namespace velutrin::platform {

// The ports, with the time they run on: the paste's waits (120 ms for the
// window to come to the front, the clipboard restore) and its worker must
// run on the same time as the windows they wait for. On Linux that is the
// machine's time, not the simulated session's.
struct PasteInputPorts {
  InputInjection& injection;
  KeyState& key_state;
  WindowSystem& windows;
  const Clock& clock;
  Sleeper& sleeper;
  Spawner& spawner;
};

class PasteInput {
 public:
  virtual ~PasteInput() = default;
  [[nodiscard]] virtual PasteInputPorts ports() = 0;
};

// `session` is the program's input session, which must outlive the result:
// Windows hands its ports on. On Linux the result holds a connection of its
// own to the X display named by DISPLAY; an error when there is none.
Result<std::unique_ptr<PasteInput>> make_paste_input(InputSession& session);

}  // namespace velutrin::platform
