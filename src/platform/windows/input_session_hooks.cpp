// Low-level hooks and the thread message loop.
//
// Windows calls a low-level hook procedure with no context of ours, always
// on the thread that installed it. So the session keeps each hook's callback,
// the installing thread points to it from a thread-local slot, and one static
// trampoline per hook kind turns the Win32 record into ours and calls the
// callback of the current thread. The slots are plain pointers: thread-local
// objects with destructors are not safe to end a thread with under MinGW.
#include <windows.h>

#include <map>
#include <mutex>

#include "platform/windows/input_session.h"
#include "platform/windows/win32_handles.h"

namespace velutrin::platform::windows {
namespace {

thread_local HHOOK keyboard_hook = nullptr;
thread_local const KeyboardHookProc* keyboard_proc = nullptr;
thread_local HHOOK mouse_hook = nullptr;
thread_local const MouseHookProc* mouse_proc = nullptr;

LRESULT CALLBACK keyboard_trampoline(int code, WPARAM wparam, LPARAM lparam) {
  if (keyboard_proc == nullptr) return CallNextHookEx(nullptr, code, wparam, lparam);
  const auto* raw = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lparam);
  if (raw == nullptr) return static_cast<LRESULT>((*keyboard_proc)(code, wparam, nullptr));
  const KeyboardHookEvent event{raw->vkCode, raw->scanCode, raw->flags, raw->time,
                                static_cast<std::uint64_t>(raw->dwExtraInfo)};
  return static_cast<LRESULT>((*keyboard_proc)(code, wparam, &event));
}

LRESULT CALLBACK mouse_trampoline(int code, WPARAM wparam, LPARAM lparam) {
  if (mouse_proc == nullptr) return CallNextHookEx(nullptr, code, wparam, lparam);
  const auto* raw = reinterpret_cast<const MSLLHOOKSTRUCT*>(lparam);
  if (raw == nullptr) return static_cast<LRESULT>((*mouse_proc)(code, wparam, nullptr));
  const MouseHookEvent event{raw->pt.x, raw->pt.y, raw->mouseData, raw->flags, raw->time,
                             static_cast<std::uint64_t>(raw->dwExtraInfo)};
  return static_cast<LRESULT>((*mouse_proc)(code, wparam, &event));
}

HHOOK to_hhook(HookHandle hook) { return reinterpret_cast<HHOOK>(static_cast<std::uintptr_t>(hook)); }
HookHandle from_hhook(HHOOK hook) { return static_cast<HookHandle>(reinterpret_cast<std::uintptr_t>(hook)); }

template <class Proc>
std::expected<HookHandle, OsError> install(std::mutex& mutex, std::map<HookHandle, std::unique_ptr<Proc>>& procs,
                                           HHOOK& slot_hook, const Proc*& slot_proc, int kind, HOOKPROC trampoline,
                                           Proc proc) {
  if (slot_proc != nullptr) {
    return std::unexpected(OsError{ERROR_INVALID_PARAMETER, "This thread holds a hook of this kind already."});
  }
  auto owned = std::make_unique<Proc>(std::move(proc));
  // The slot is filled first: Windows may call the hook as soon as it exists.
  slot_proc = owned.get();
  // The installing thread gets its message queue now, as Windows advises
  // before thread messages are posted to it: a message posted as soon as the
  // hook is reported (end, reinstall) would otherwise find no queue and be
  // refused.
  MSG peeked{};
  PeekMessageW(&peeked, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
  HHOOK hook = SetWindowsHookExW(kind, trampoline, GetModuleHandleW(nullptr), 0);
  if (hook == nullptr) {
    const OsError error = last_os_error();
    slot_proc = nullptr;
    return std::unexpected(error);
  }
  slot_hook = hook;
  const std::lock_guard lock(mutex);
  procs[from_hhook(hook)] = std::move(owned);
  return from_hhook(hook);
}

}  // namespace

struct WindowsInputSession::HookProcs {
  std::mutex mutex;
  std::map<HookHandle, std::unique_ptr<KeyboardHookProc>> keyboard;
  std::map<HookHandle, std::unique_ptr<MouseHookProc>> mouse;
};

WindowsInputSession::WindowsInputSession() : hook_procs_(std::make_unique<HookProcs>()) {}
WindowsInputSession::~WindowsInputSession() = default;

std::expected<HookHandle, OsError> WindowsInputSession::install_keyboard_hook(KeyboardHookProc proc) {
  return install(hook_procs_->mutex, hook_procs_->keyboard, keyboard_hook, keyboard_proc, WH_KEYBOARD_LL,
                 keyboard_trampoline, std::move(proc));
}

std::expected<HookHandle, OsError> WindowsInputSession::install_mouse_hook(MouseHookProc proc) {
  return install(hook_procs_->mutex, hook_procs_->mouse, mouse_hook, mouse_proc, WH_MOUSE_LL, mouse_trampoline,
                 std::move(proc));
}

bool WindowsInputSession::unhook(HookHandle hook) {
  const bool removed = UnhookWindowsHookEx(to_hhook(hook)) != FALSE;
  if (keyboard_hook == to_hhook(hook)) {
    keyboard_hook = nullptr;
    keyboard_proc = nullptr;
  }
  if (mouse_hook == to_hhook(hook)) {
    mouse_hook = nullptr;
    mouse_proc = nullptr;
  }
  const std::lock_guard lock(hook_procs_->mutex);
  hook_procs_->keyboard.erase(hook);
  hook_procs_->mouse.erase(hook);
  return removed;
}

std::int64_t WindowsInputSession::call_next_keyboard_hook(HookHandle hook, int code, std::uint64_t message,
                                                          const KeyboardHookEvent* event) {
  if (event == nullptr) return CallNextHookEx(to_hhook(hook), code, static_cast<WPARAM>(message), 0);
  KBDLLHOOKSTRUCT raw{};
  raw.vkCode = event->vk_code;
  raw.scanCode = event->scan_code;
  raw.flags = event->flags;
  raw.time = event->time;
  raw.dwExtraInfo = static_cast<ULONG_PTR>(event->extra_info);
  return CallNextHookEx(to_hhook(hook), code, static_cast<WPARAM>(message), reinterpret_cast<LPARAM>(&raw));
}

std::int64_t WindowsInputSession::call_next_mouse_hook(HookHandle hook, int code, std::uint64_t message,
                                                       const MouseHookEvent* event) {
  if (event == nullptr) return CallNextHookEx(to_hhook(hook), code, static_cast<WPARAM>(message), 0);
  MSLLHOOKSTRUCT raw{};
  raw.pt.x = event->x;
  raw.pt.y = event->y;
  raw.mouseData = event->mouse_data;
  raw.flags = event->flags;
  raw.time = event->time;
  raw.dwExtraInfo = static_cast<ULONG_PTR>(event->extra_info);
  return CallNextHookEx(to_hhook(hook), code, static_cast<WPARAM>(message), reinterpret_cast<LPARAM>(&raw));
}

ThreadId WindowsInputSession::current_thread_id() { return GetCurrentThreadId(); }

void WindowsInputSession::make_message_queue() {
  MSG peeked{};
  PeekMessageW(&peeked, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
}

int WindowsInputSession::get_message(ThreadMessage& message) {
  MSG msg{};
  const BOOL result = GetMessageW(&msg, nullptr, 0, 0);
  if (result == -1) return -1;
  message = {from_hwnd(msg.hwnd), msg.message, static_cast<std::uint64_t>(msg.wParam),
             static_cast<std::int64_t>(msg.lParam)};
  return result == 0 ? 0 : 1;
}

void WindowsInputSession::dispatch_message(const ThreadMessage& message) {
  MSG msg{};
  msg.hwnd = to_hwnd(message.hwnd);
  msg.message = message.message;
  msg.wParam = static_cast<WPARAM>(message.wparam);
  msg.lParam = static_cast<LPARAM>(message.lparam);
  TranslateMessage(&msg);
  DispatchMessageW(&msg);
}

bool WindowsInputSession::post_thread_message(ThreadId thread, std::uint32_t message, std::uint64_t wparam,
                                              std::int64_t lparam) {
  // Windows refuses thread 0; Wine would take it. Keep Windows' answer.
  if (thread == 0) {
    SetLastError(ERROR_INVALID_THREAD_ID);
    return false;
  }
  return PostThreadMessageW(thread, message, static_cast<WPARAM>(wparam), static_cast<LPARAM>(lparam)) != FALSE;
}

bool WindowsInputSession::post_message(Hwnd window, std::uint32_t message, std::uint64_t wparam, std::int64_t lparam) {
  return PostMessageW(to_hwnd(window), message, static_cast<WPARAM>(wparam), static_cast<LPARAM>(lparam)) != FALSE;
}

void WindowsInputSession::post_quit_message(int exit_code) { PostQuitMessage(exit_code); }

}  // namespace velutrin::platform::windows
