// The session-wide low-level keyboard and mouse hooks. A hook belongs to the
// thread that installs it: its callback runs on that thread, inside that
// thread's get_message, while the system waits for the answer. A callback that
// answers too late loses the hook, silently.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>

#include "platform/input_types.h"

namespace velutrin::platform {

using HookHandle = std::uint64_t;

// The callbacks receive the hook code, the message (wm::keydown, ...,
// wm::mousemove, ...) and the record, which is null only when the system
// passes none. They return non-zero to swallow the event, otherwise what
// call_next_* returned.
using KeyboardHookProc = std::function<std::int64_t(int code, std::uint64_t message, const KeyboardHookEvent* event)>;
using MouseHookProc = std::function<std::int64_t(int code, std::uint64_t message, const MouseHookEvent* event)>;

class LowLevelHooks {
 public:
  virtual ~LowLevelHooks() = default;
  // SetWindowsHookExW(WH_KEYBOARD_LL / WH_MOUSE_LL) for the calling thread.
  // A thread holds at most one hook of each kind.
  virtual std::expected<HookHandle, OsError> install_keyboard_hook(KeyboardHookProc proc) = 0;
  virtual std::expected<HookHandle, OsError> install_mouse_hook(MouseHookProc proc) = 0;
  // UnhookWindowsHookEx: false when the hook is gone already (for instance
  // removed by the system after a slow callback).
  virtual bool unhook(HookHandle hook) = 0;
  // CallNextHookEx: hands the event to the hooks below this one.
  virtual std::int64_t call_next_keyboard_hook(HookHandle hook, int code, std::uint64_t message,
                                               const KeyboardHookEvent* event) = 0;
  virtual std::int64_t call_next_mouse_hook(HookHandle hook, int code, std::uint64_t message,
                                            const MouseHookEvent* event) = 0;
};

}  // namespace velutrin::platform
