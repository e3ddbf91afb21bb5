// The input with which a paste reaches another program: key injection, the
// key state the injector polls, and the window calls that find the window in
// front and bring it back. On Windows these are the input session's own
// (SendInput, SetForegroundWindow). The Linux build's input session is the
// simulated one, so there a paste goes to the X server instead: XTest key
// events into the focused window and the window manager's active window.
#pragma once

#include <memory>

#include "common/result.h"
#include "platform/input_injection.h"
#include "platform/input_session.h"
#include "platform/key_state.h"
#include "platform/window_system.h"

namespace velutrin::platform {

struct PasteInputPorts {
  InputInjection& injection;
  KeyState& key_state;
  WindowSystem& windows;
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
