// The program's own top-level windows on X11: the window manager's client
// list (or the root's children without one), those whose _NET_WM_PID is
// this process. Hiding withdraws a window; showing maps it with a user time
// of 0, which tells the window manager not to give it the focus.
//
// A window manager lets go of a withdrawn window in its own time, and takes
// a window mapped again as a new one, placing it as it places new windows
// (a corner, the pointer) unless the window names its position. So hiding
// notes where the window is, and showing waits until the window manager has
// let go of it (it drops WM_STATE, or marks it withdrawn) and then asks for
// that place before mapping it.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>
#undef Status

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/linux/x11_connection.h"
#include "platform/own_windows.h"

namespace velutrin::platform {
namespace {

struct XFreer {
  void operator()(void* data) const { XFree(data); }
};

class X11OwnWindows final : public OwnWindows {
 public:
  explicit X11OwnWindows(linux_x11::DisplayConnection display) : display_(std::move(display)) {}

  std::vector<OwnTopLevelWindow> visible_own_windows() override {
    const std::lock_guard lock(mutex_);
    std::vector<OwnTopLevelWindow> found;
    for (const Window window : top_level_windows()) {
      if (!owned(window)) continue;
      const bool minimised = iconic(window);
      XWindowAttributes attributes{};
      if (XGetWindowAttributes(display(), window, &attributes) == 0) continue;
      if (attributes.map_state != IsViewable && !minimised) continue;
      found.push_back({NativeHandle{NativeHandle::Kind::x11, window}, minimised});
    }
    (void)linux_x11::had_error_since_last_check(display());
    return found;
  }

  bool is_own_window(NativeHandle handle) override {
    if (handle.kind != NativeHandle::Kind::x11) return false;
    const std::lock_guard lock(mutex_);
    XWindowAttributes attributes{};
    const bool exists = XGetWindowAttributes(display(), handle.value, &attributes) != 0;
    const bool ours = exists && owned(handle.value);
    return !linux_x11::had_error_since_last_check(display()) && ours;
  }

  void show_window(NativeHandle handle, std::int32_t command) override {
    if (handle.kind != NativeHandle::Kind::x11) return;
    const std::lock_guard lock(mutex_);
    const Window window = handle.value;
    if (command == sw_hide) {
      if (const auto place = placement_of(window)) places_[window] = *place;
      XWithdrawWindow(display(), window, DefaultScreen(display()));
    } else {
      wait_until_let_go(window);
      if (const auto place = places_.extract(window)) ask_for_place(window, place.mapped());
      const long no_time = 0;
      XChangeProperty(display(), window, atom("_NET_WM_USER_TIME"), XA_CARDINAL, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(&no_time), 1);
      XMapWindow(display(), window);
      if (command == sw_showminnoactive) XIconifyWindow(display(), window, DefaultScreen(display()));
    }
    (void)linux_x11::had_error_since_last_check(display());
  }

  Status make_borderless_popup(NativeHandle handle) override {
    if (handle.kind != NativeHandle::Kind::x11) return fail("Not an X11 window");
    const std::lock_guard lock(mutex_);
    // _MOTIF_WM_HINTS: flags = decorations, decorations = none.
    const long hints[5] = {2, 0, 0, 0, 0};
    const Atom motif = atom("_MOTIF_WM_HINTS");
    XChangeProperty(display(), handle.value, motif, motif, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(hints), 5);
    if (linux_x11::had_error_since_last_check(display())) return fail("The window is gone");
    return ok();
  }

 private:
  Display* display() { return display_.get(); }
  Atom atom(const char* name) { return XInternAtom(display(), name, False); }

  // The property's 32-bit items, at most `kMaxItems`; empty when absent.
  static constexpr unsigned long kMaxItems = 4096;
  std::vector<unsigned long> cardinals(Window window, Atom property, Atom type) {
    Atom actual_type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display(), window, property, 0, static_cast<long>(kMaxItems), False, type, &actual_type,
                           &format, &count, &remaining, &data) != Success) {
      return {};
    }
    const std::unique_ptr<void, XFreer> owned_data(data);
    // The server never sends more than was asked for; the bound also keeps
    // GCC 12 from a false warning about freeing the copy.
    if (data == nullptr || format != 32 || count > kMaxItems) return {};
    const auto* items = reinterpret_cast<const unsigned long*>(data);
    return {items, items + count};
  }

  std::vector<Window> top_level_windows() {
    const Window root = DefaultRootWindow(display());
    auto clients = cardinals(root, atom("_NET_CLIENT_LIST"), XA_WINDOW);
    if (!clients.empty()) return {clients.begin(), clients.end()};
    Window root_return = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display(), root, &root_return, &parent, &children, &count) == 0) return {};
    const std::unique_ptr<void, XFreer> owned_children(children);
    return {children, children + count};
  }

  bool owned(Window window) {
    const auto pid = cardinals(window, atom("_NET_WM_PID"), XA_CARDINAL);
    return !pid.empty() && pid.front() == static_cast<unsigned long>(getpid());
  }

  bool iconic(Window window) {
    const Atom wm_state = atom("WM_STATE");
    const auto state = cardinals(window, wm_state, wm_state);
    return !state.empty() && state.front() == IconicState;
  }

  // Where a window is, as its size hints name a position: the corner of
  // its frame (the window manager's parent, a child of the root) for the
  // usual north-west gravity, the window's own corner for static gravity.
  struct Place {
    int x{0};
    int y{0};
  };
  std::optional<Place> placement_of(Window window) {
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display(), window, &attributes) == 0 || attributes.map_state != IsViewable) {
      return std::nullopt;
    }
    XSizeHints hints{};
    long supplied = 0;
    const bool has_hints = XGetWMNormalHints(display(), window, &hints, &supplied) != 0;
    const int gravity = has_hints && (hints.flags & PWinGravity) != 0 ? hints.win_gravity : NorthWestGravity;
    Window corner_of = window;
    if (gravity == NorthWestGravity) {
      corner_of = top_level_ancestor(window);
    } else if (gravity != StaticGravity) {
      return std::nullopt;  // the window manager places such windows by their other corners or centre
    }
    int x = 0;
    int y = 0;
    Window child = 0;
    if (XTranslateCoordinates(display(), corner_of, DefaultRootWindow(display()), 0, 0, &x, &y, &child) == 0) {
      return std::nullopt;
    }
    if (corner_of != window) {
      // The frame's outer corner, its border included.
      XWindowAttributes frame{};
      if (XGetWindowAttributes(display(), corner_of, &frame) != 0) {
        x -= frame.border_width;
        y -= frame.border_width;
      }
    }
    return Place{x, y};
  }

  // The root's child that holds the window: the window manager's frame, or
  // the window itself without one.
  Window top_level_ancestor(Window window) {
    const Window root = DefaultRootWindow(display());
    Window current = window;
    for (int depth = 0; depth < 16; ++depth) {
      Window root_return = 0;
      Window parent = 0;
      Window* children = nullptr;
      unsigned count = 0;
      if (XQueryTree(display(), current, &root_return, &parent, &children, &count) == 0) return current;
      const std::unique_ptr<void, XFreer> owned_children(children);
      if (parent == root || parent == 0) return current;
      current = parent;
    }
    return current;
  }

  // A withdrawn window stays the window manager's until it has read the
  // withdrawal: it drops WM_STATE or sets it to withdrawn. Mapped before
  // that, the window would be met by a manager still holding it. Without a
  // window manager nothing sets the state and nothing is waited for; a
  // manager that does not answer is waited for a short while only.
  void wait_until_let_go(Window window) {
    constexpr auto kLimit = std::chrono::milliseconds(500);
    constexpr auto kPause = std::chrono::milliseconds(2);
    const Atom wm_state = atom("WM_STATE");
    const auto deadline = std::chrono::steady_clock::now() + kLimit;
    for (;;) {
      XWindowAttributes attributes{};
      if (XGetWindowAttributes(display(), window, &attributes) == 0 || attributes.map_state != IsUnmapped) return;
      const auto state = cardinals(window, wm_state, wm_state);
      if (state.empty() || state.front() == WithdrawnState) return;
      if (std::chrono::steady_clock::now() >= deadline) return;
      std::this_thread::sleep_for(kPause);
    }
  }

  // Asks the window manager to take the window in at `place` rather than
  // where it puts new windows.
  void ask_for_place(Window window, const Place& place) {
    XSizeHints hints{};
    long supplied = 0;
    if (XGetWMNormalHints(display(), window, &hints, &supplied) == 0) hints.flags = 0;
    hints.flags |= USPosition | PPosition;
    hints.x = place.x;
    hints.y = place.y;
    XSetWMNormalHints(display(), window, &hints);
    XMoveWindow(display(), window, place.x, place.y);
  }

  std::mutex mutex_;
  linux_x11::DisplayConnection display_;
  std::map<Window, Place> places_;  // where each window hidden by us was
};

// Without a display there are no windows to hide.
class NoOwnWindows final : public OwnWindows {
 public:
  std::vector<OwnTopLevelWindow> visible_own_windows() override { return {}; }
  bool is_own_window(NativeHandle) override { return false; }
  void show_window(NativeHandle, std::int32_t) override {}
  Status make_borderless_popup(NativeHandle) override { return fail("No X display"); }
};

}  // namespace

std::unique_ptr<OwnWindows> make_own_windows() {
  auto display = linux_x11::open_trapped_display();
  if (!display) return std::make_unique<NoOwnWindows>();
  return std::make_unique<X11OwnWindows>(std::move(*display));
}

}  // namespace velutrin::platform
