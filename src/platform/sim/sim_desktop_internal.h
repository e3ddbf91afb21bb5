// What the parts of the simulated desktop share: its private records and the
// key-state rules of Windows.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>

#include "platform/sim/sim_desktop.h"

namespace velutrin::sim {

namespace vk = platform::vk;
namespace wm = platform::wm;
namespace keyeventf = platform::keyeventf;
namespace mouseeventf = platform::mouseeventf;
namespace llkhf = platform::llkhf;
namespace os_error = platform::os_error;
using platform::Hkl;
using platform::HookHandle;
using platform::Hwnd;
using platform::KeyboardHookEvent;
using platform::KeyboardState;
using platform::MouseHookEvent;
using platform::OsError;
using platform::ThreadId;
using platform::ThreadMessage;
using platform::VirtualKey;

struct SimDesktop::HookCall {
  bool keyboard{true};
  int code{0};
  std::uint64_t message{0};
  KeyboardHookEvent key_event;
  MouseHookEvent mouse_event;
  HookHandle hook{0};
  // Written under the desktop's lock; read without it by the raw-input
  // side while it waits, so that its waiting never takes the lock the
  // callback itself needs.
  std::atomic<bool> done{false};
  bool abandoned{false};
  bool next_called{false};
  std::int64_t result{0};
};

struct SimDesktop::HookEntry {
  HookHandle handle{0};
  ThreadId owner{0};
  platform::KeyboardHookProc key_proc;
  platform::MouseHookProc mouse_proc;
  ForeignKeyboardHook foreign;
};

struct SimDesktop::ThreadState {
  ThreadId id{0};
  bool application{false};
  // The program's thread this state belongs to; none for an application's.
  std::thread::id os_thread{};
  std::deque<ThreadMessage> posted;
  std::deque<std::shared_ptr<HookCall>> hook_calls;
  std::shared_ptr<HookCall> running_call;
  KeyboardState sync_state{};  // applications only: the state as their messages saw it
  Hkl layout{0};
  char16_t dead_key{0};
  bool in_modal{false};
  bool quit{false};
  int quit_code{0};
  bool fail_next_get_message{false};
};

struct SimDesktop::RawEvent {
  bool keyboard{true};
  platform::KeyEvent key;
  platform::MouseEvent mouse;
  bool injected{false};
  // Entered where no hook of the session sees it (release_unseen).
  bool unseen{false};
  // The keyboard's repeat of a held key.
  bool repeat{false};
};

struct SimDesktop::Hotkey {
  ThreadId owner;
  int id;
  std::uint32_t modifiers;
  VirtualKey key;
};

namespace detail {

inline OsError make_error(std::uint32_t code) {
  switch (code) {
    case os_error::access_denied: return {code, "Access is denied."};
    case os_error::invalid_parameter: return {code, "The parameter is incorrect."};
    case os_error::invalid_window_handle: return {code, "Invalid window handle."};
    case os_error::invalid_hook_handle: return {code, "Invalid hook handle."};
    case os_error::hotkey_already_registered: return {code, "Hot key is already registered."};
    case os_error::hotkey_not_registered: return {code, "Hot key is not registered."};
    case os_error::invalid_thread_id: return {code, "Invalid thread identifier."};
    default: return {code, "System error " + std::to_string(code) + "."};
  }
}

inline bool key_down(const KeyboardState& state, VirtualKey key) { return key < state.size() && (state[key] & 0x80U) != 0; }

// Applies a key transition to a key-state table the way Windows keeps it: the
// generic Shift, Ctrl and Alt entries follow their two sides, toggle keys flip
// on each press. Returns whether the key was down before.
inline bool apply_key(KeyboardState& state, VirtualKey key, std::uint16_t scan, bool extended, bool up) {
  if (key == 0 || key >= state.size()) return false;
  VirtualKey sided = key;
  VirtualKey generic = 0;
  VirtualKey other = 0;
  switch (key) {
    case vk::shift:
    case vk::lshift:
    case vk::rshift:
      sided = key == vk::rshift || (key == vk::shift && scan == 0x36) ? vk::rshift : vk::lshift;
      generic = vk::shift;
      break;
    case vk::control:
    case vk::lcontrol:
    case vk::rcontrol:
      sided = key == vk::rcontrol || (key == vk::control && extended) ? vk::rcontrol : vk::lcontrol;
      generic = vk::control;
      break;
    case vk::menu:
    case vk::lmenu:
    case vk::rmenu:
      sided = key == vk::rmenu || (key == vk::menu && extended) ? vk::rmenu : vk::lmenu;
      generic = vk::menu;
      break;
    default: break;
  }
  if (generic != 0) other = sided == vk::lshift ? vk::rshift : sided == vk::rshift ? vk::lshift
                          : sided == vk::lcontrol ? vk::rcontrol : sided == vk::rcontrol ? vk::lcontrol
                          : sided == vk::lmenu ? vk::rmenu : vk::lmenu;
  const bool was_down = key_down(state, sided);
  auto& entry = state[sided];
  if (up) {
    entry = static_cast<std::uint8_t>(entry & ~0x80U);
  } else {
    if (!was_down && (sided == vk::capital || sided == vk::numlock || sided == vk::scroll)) {
      entry = static_cast<std::uint8_t>(entry ^ 0x01U);
    }
    entry = static_cast<std::uint8_t>(entry | 0x80U);
  }
  if (generic != 0) {
    const bool any = key_down(state, sided) || key_down(state, other);
    state[generic] = static_cast<std::uint8_t>(any ? (state[generic] | 0x80U) : (state[generic] & ~0x80U));
  }
  return was_down;
}

inline std::uint32_t held_modifiers(const KeyboardState& state) {
  std::uint32_t modifiers = 0;
  if (key_down(state, vk::menu)) modifiers |= platform::mod::alt;
  if (key_down(state, vk::control)) modifiers |= platform::mod::control;
  if (key_down(state, vk::shift)) modifiers |= platform::mod::shift;
  if (key_down(state, vk::lwin) || key_down(state, vk::rwin)) modifiers |= platform::mod::win;
  return modifiers;
}

inline bool is_modifier(VirtualKey key) {
  return key == vk::shift || key == vk::control || key == vk::menu || key == vk::lwin || key == vk::rwin ||
         (key >= vk::lshift && key <= vk::rmenu);
}

}  // namespace detail

}  // namespace velutrin::sim
