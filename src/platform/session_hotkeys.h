// The system-wide hotkeys of the user's desktop, registered for the thread
// that calls (see hotkey_registration.h). On Windows these are the input
// session's own (RegisterHotKey). The Linux build's input session is the
// simulated one, so there the chords are grabbed on the X server instead,
// and a press is posted to the registering thread's queue in the session's
// thread messages, where the hotkey thread waits.
#pragma once

#include <memory>

#include "common/result.h"
#include "platform/hotkey_registration.h"
#include "platform/input_session.h"

namespace velutrin::platform {

// `session` must outlive the result. On Linux the result holds a connection
// of its own to the X display named by DISPLAY; an error when there is none.
Result<std::unique_ptr<HotkeyRegistration>> make_session_hotkeys(InputSession& session);

}  // namespace velutrin::platform
