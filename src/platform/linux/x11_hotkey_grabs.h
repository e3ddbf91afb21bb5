// System-wide hotkeys on X11, the counterpart of RegisterHotKey: a key chord
// grabbed on the root window is the program's in whatever window has the
// focus. The X server matches a grab against the whole modifier state, so
// each chord is grabbed once for every state of the two lock modifiers
// (Caps Lock, Num Lock), which a user does not think of as part of a
// shortcut.
//
// A press is posted, as Windows posts wm::hotkey, to the queue of the thread
// that registered the chord (wParam the id, lParam modifiers | vk << 16),
// from a thread of this object's own that reads its display connection.
#pragma once

#include <memory>
#include <string>

#include "common/result.h"
#include "platform/hotkey_registration.h"
#include "platform/thread_messages.h"

namespace velutrin::platform::linux_x11 {

class X11HotkeyGrabs final : public HotkeyRegistration {
 public:
  // Opens its own connection to `display_name` (DISPLAY when empty) and
  // starts its reading thread; `messages` (which outlives this) is the queue
  // system of the threads that register. An error when there is no display.
  static Result<std::unique_ptr<X11HotkeyGrabs>> create(ThreadMessages& messages,
                                                        const std::string& display_name = {});
  // Lets every grab go and joins the reading thread.
  ~X11HotkeyGrabs() override;
  X11HotkeyGrabs(const X11HotkeyGrabs&) = delete;
  X11HotkeyGrabs& operator=(const X11HotkeyGrabs&) = delete;

  // Fails with os_error::hotkey_already_registered when another client of
  // the X server holds the chord (the server answers BadAccess) or one of
  // this object's registrations has it, and with a text of its own when the
  // keyboard has no key for `vk`.
  std::expected<void, OsError> register_hotkey(int id, std::uint32_t modifiers, VirtualKey vk) override;
  std::expected<void, OsError> unregister_hotkey(int id) override;

  struct State;

 private:
  explicit X11HotkeyGrabs(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace velutrin::platform::linux_x11
