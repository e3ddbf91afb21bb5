#include "platform/linux/x11_hotkey_grabs.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
// Xlib names its int result type with a macro that hides our own Status.
#undef Status

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/x11_key_symbols.h"
#include "platform/linux/x11_own_displays.h"
#include "platform/session_hotkeys.h"

namespace velutrin::platform::linux_x11 {
namespace {

struct Grab {
  int id;
  std::uint32_t modifiers;  // mod flags, mod::norepeat left out
  VirtualKey vk;
  KeyCode keycode;
  unsigned int mask;  // the X modifier mask of `modifiers`
  ThreadId owner;
};

// The X modifier bits of the four chord modifiers and the two locks, from the
// server's modifier map (Alt and Super are usually Mod1 and Mod4, Num Lock
// Mod2, but the map decides).
struct ModifierBits {
  unsigned int alt{Mod1Mask};
  unsigned int win{Mod4Mask};
  unsigned int num_lock{Mod2Mask};
};

unsigned int modifier_bit_of(Display* display, XModifierKeymap* map, KeySym symbol, unsigned int fallback) {
  const KeyCode code = XKeysymToKeycode(display, symbol);
  if (code == 0 || map == nullptr) return fallback;
  for (int modifier = 0; modifier < 8; ++modifier) {
    for (int slot = 0; slot < map->max_keypermod; ++slot) {
      if (map->modifiermap[modifier * map->max_keypermod + slot] == code) return 1U << modifier;
    }
  }
  return fallback;
}

ModifierBits read_modifier_bits(Display* display) {
  XModifierKeymap* map = XGetModifierMapping(display);
  ModifierBits bits;
  bits.alt = modifier_bit_of(display, map, XK_Alt_L, Mod1Mask);
  bits.win = modifier_bit_of(display, map, XK_Super_L, Mod4Mask);
  bits.num_lock = modifier_bit_of(display, map, XK_Num_Lock, Mod2Mask);
  if (map != nullptr) XFreeModifiermap(map);
  return bits;
}

OsError already_registered() {
  return {.code = os_error::hotkey_already_registered, .message = "Hot key is already registered."};
}

}  // namespace

struct X11HotkeyGrabs::State {
  State(Display* opened, ThreadMessages& queues) : display(opened), messages(queues), bits(read_modifier_bits(opened)) {}

  Display* display;
  ThreadMessages& messages;
  const ModifierBits bits;
  std::mutex mutex;  // the connection and the grabs, one caller at a time
  std::vector<Grab> grabs;
  int wake_pipe[2]{-1, -1};
  std::atomic<bool> stopping{false};
  std::thread reader;

  [[nodiscard]] unsigned int mask_of(std::uint32_t modifiers) const {
    return ((modifiers & mod::alt) != 0 ? bits.alt : 0U) | ((modifiers & mod::control) != 0 ? ControlMask : 0U) |
           ((modifiers & mod::shift) != 0 ? ShiftMask : 0U) | ((modifiers & mod::win) != 0 ? bits.win : 0U);
  }
  [[nodiscard]] std::array<unsigned int, 4> lock_states() const {
    return {0U, LockMask, bits.num_lock, LockMask | bits.num_lock};
  }

  void grab_locked(KeyCode keycode, unsigned int mask) {
    const Window root = DefaultRootWindow(display);
    for (const unsigned int locks : lock_states()) {
      XGrabKey(display, keycode, mask | locks, root, False, GrabModeAsync, GrabModeAsync);
    }
  }
  void ungrab_locked(KeyCode keycode, unsigned int mask) {
    const Window root = DefaultRootWindow(display);
    for (const unsigned int locks : lock_states()) XUngrabKey(display, keycode, mask | locks, root);
  }

  // The reading thread may have gone to sleep on the socket while a call
  // here read its events into Xlib's queue: it is woken to look again.
  void wake_reader() const {
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(wake_pipe[1], &byte, 1);
  }

  void on_key_press(const XKeyEvent& press) {
    const unsigned int chord = press.state & (ControlMask | ShiftMask | bits.alt | bits.win);
    for (const Grab& grab : grabs) {
      if (grab.keycode != press.keycode || grab.mask != chord) continue;
      (void)messages.post_thread_message(grab.owner, wm::hotkey, static_cast<std::uint64_t>(grab.id),
                                         static_cast<std::int64_t>(grab.modifiers | (grab.vk << 16)));
      return;
    }
  }

  void read_events() {
    for (;;) {
      {
        const std::lock_guard lock(mutex);
        while (XPending(display) > 0) {
          XEvent event;
          XNextEvent(display, &event);
          if (event.type == KeyPress) on_key_press(event.xkey);
        }
      }
      if (stopping.load()) return;
      pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {wake_pipe[0], POLLIN, 0}};
      if (::poll(fds, 2, -1) > 0 && (fds[1].revents & POLLIN) != 0) {
        char drain[64];
        while (::read(wake_pipe[0], drain, sizeof drain) > 0) {
        }
      }
      if (stopping.load()) return;
    }
  }
};

X11HotkeyGrabs::X11HotkeyGrabs(std::unique_ptr<State> state) : state_(std::move(state)) {}

X11HotkeyGrabs::~X11HotkeyGrabs() {
  state_->stopping.store(true);
  state_->wake_reader();
  state_->reader.join();
  {
    const std::lock_guard lock(state_->mutex);
    for (const Grab& grab : state_->grabs) state_->ungrab_locked(grab.keycode, grab.mask);
    XSync(state_->display, False);
  }
  ::close(state_->wake_pipe[0]);
  ::close(state_->wake_pipe[1]);
  close_own_display(state_->display);
}

Result<std::unique_ptr<X11HotkeyGrabs>> X11HotkeyGrabs::create(ThreadMessages& messages,
                                                              const std::string& display_name) {
  Display* display = open_own_display(display_name);
  if (display == nullptr) return fail("Cannot open the X display for the hotkeys");
  auto state = std::make_unique<State>(display, messages);
  if (::pipe2(state->wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    close_own_display(display);
    return fail("Cannot make the hotkeys' wake pipe");
  }
  // Held keys repeat as presses alone, as Windows repeats wm::hotkey.
  XkbSetDetectableAutoRepeat(display, True, nullptr);
  State* raw = state.get();
  state->reader = std::thread([raw] { raw->read_events(); });
  return std::unique_ptr<X11HotkeyGrabs>(new X11HotkeyGrabs(std::move(state)));
}

std::expected<void, OsError> X11HotkeyGrabs::register_hotkey(int id, std::uint32_t modifiers, VirtualKey vk) {
  State& state = *state_;
  const std::uint32_t chord = modifiers & ~mod::norepeat;
  const ThreadId owner = state.messages.current_thread_id();
  const std::lock_guard lock(state.mutex);
  const unsigned long symbol = keysym_for_virtual_key(vk);
  const KeyCode keycode = symbol == NoSymbol ? 0 : XKeysymToKeycode(state.display, symbol);
  if (keycode == 0) {
    return std::unexpected(OsError{.code = os_error::invalid_parameter,
                                   .message = "The keyboard has no key for virtual key " + std::to_string(vk)});
  }
  const unsigned int mask = state.mask_of(chord);
  // The server lets a client grab its own chord again; Windows refuses a
  // chord any registration holds.
  if (std::ranges::any_of(state.grabs, [&](const Grab& grab) { return grab.keycode == keycode && grab.mask == mask; })) {
    return std::unexpected(already_registered());
  }
  (void)take_own_display_error(state.display);
  state.grab_locked(keycode, mask);
  // A grab another client holds is refused with BadAccess, which arrives
  // with the round trip; the lock states grabbed before it are let go.
  const bool refused = take_own_display_error(state.display);
  if (refused) {
    state.ungrab_locked(keycode, mask);
    (void)take_own_display_error(state.display);
  } else {
    state.grabs.push_back({id, chord, vk, keycode, mask, owner});
  }
  state.wake_reader();
  if (refused) return std::unexpected(already_registered());
  return {};
}

std::expected<void, OsError> X11HotkeyGrabs::unregister_hotkey(int id) {
  State& state = *state_;
  const ThreadId owner = state.messages.current_thread_id();
  const std::lock_guard lock(state.mutex);
  // One call removes one registration of the id, the oldest.
  const auto found =
      std::ranges::find_if(state.grabs, [&](const Grab& grab) { return grab.id == id && grab.owner == owner; });
  if (found == state.grabs.end()) {
    return std::unexpected(OsError{.code = os_error::hotkey_not_registered, .message = "Hot key is not registered."});
  }
  const Grab gone = *found;
  state.grabs.erase(found);
  state.ungrab_locked(gone.keycode, gone.mask);
  (void)take_own_display_error(state.display);
  state.wake_reader();
  return {};
}

}  // namespace velutrin::platform::linux_x11

namespace velutrin::platform {

Result<std::unique_ptr<HotkeyRegistration>> make_session_hotkeys(InputSession& session) {
  auto grabs = linux_x11::X11HotkeyGrabs::create(session.ports().messages);
  if (!grabs) return std::unexpected(grabs.error());
  return std::unique_ptr<HotkeyRegistration>(std::move(*grabs));
}

}  // namespace velutrin::platform
