// The program's own top-level windows on X11: the window manager's client
// list (or the root's children without one), those whose _NET_WM_PID is
// this process. Hiding withdraws a window; showing maps it with a user time
// of 0, which tells the window manager not to give it the focus.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>
#undef Status

#include <mutex>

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
      XWithdrawWindow(display(), window, DefaultScreen(display()));
    } else {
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

  std::mutex mutex_;
  linux_x11::DisplayConnection display_;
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
