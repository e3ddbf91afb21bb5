/*
 * Answers questions about windows and brings them to the front, mostly through properties that the
 * window manager and the clients set. Apart from the constructor, public methods that use the
 * display lock the shared mutex first and then call private helpers, which expect it to be held.
 * The mutex is not recursive, so a helper must not lock it, and a method holding it must not call
 * a public one that does. Questions with no counterpart on X11 get fixed answers.
 */
#include "platform/linux/x11_windows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>
// Xlib names its int result type with a macro that hides our own Status.
#undef Status

#include <filesystem>

namespace velutrin::platform::linux_x11 {

// Each atom costs a round trip to the server, so they are fetched once and kept. False creates a
// name that is not there yet, so a missing window manager shows up later as a missing property,
// not as a missing atom.
X11Windows::X11Windows(Display* display, std::mutex& mutex)
    : display_(display),
      mutex_(mutex),
      root_(DefaultRootWindow(display)),
      net_active_window_(XInternAtom(display, "_NET_ACTIVE_WINDOW", False)),
      net_wm_pid_(XInternAtom(display, "_NET_WM_PID", False)),
      net_wm_name_(XInternAtom(display, "_NET_WM_NAME", False)),
      utf8_string_(XInternAtom(display, "UTF8_STRING", False)),
      net_supporting_wm_check_(XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False)) {}

std::optional<std::string> X11Windows::property_text(Window window, Atom property, Atom type) {
  Atom actual_type = None;
  int format = 0;
  unsigned long items = 0;
  unsigned long remaining = 0;
  unsigned char* data = nullptr;
  // The length counts 32-bit units, so 1 << 16 allows 262144 bytes, and a longer value comes back
  // cut.
  if (XGetWindowProperty(display_, window, property, 0, 1 << 16, False, type, &actual_type, &format, &items,
                         &remaining, &data) != Success) {
    return std::nullopt;
  }
  std::optional<std::string> text;
  // A property of another type still returns Success, only without its data, hence the check of
  // type and format. One that is present but empty gives an empty string, not nullopt.
  if (data != nullptr && actual_type == type && format == 8) text.emplace(reinterpret_cast<char*>(data), items);
  if (data != nullptr) XFree(data);
  return text;
}

std::optional<unsigned long> X11Windows::property_cardinal(Window window, Atom property, Atom type) {
  Atom actual_type = None;
  int format = 0;
  unsigned long items = 0;
  unsigned long remaining = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display_, window, property, 0, 1, False, type, &actual_type, &format, &items, &remaining,
                         &data) != Success) {
    return std::nullopt;
  }
  std::optional<unsigned long> value;
  if (data != nullptr && actual_type == type && format == 32 && items == 1) {
    // Xlib hands out format 32 items as C longs, 8 bytes each on 64-bit Linux, so they must not be
    // read as uint32_t.
    value = *reinterpret_cast<unsigned long*>(data);
  }
  if (data != nullptr) XFree(data);
  return value;
}

bool X11Windows::window_exists(Window window) {
  XWindowAttributes attributes;
  // Asking about a window that is gone also raises an X error, so the error handler in force must
  // let the program go on; Xlib's default one exits.
  return window != None && XGetWindowAttributes(display_, window, &attributes) != 0;
}

Hwnd X11Windows::foreground_window() {
  const std::lock_guard lock(mutex_);
  // A window manager may set the property to None while nothing is active; that too falls through
  // to the focus window.
  if (const auto active = property_cardinal(root_, net_active_window_, XA_WINDOW); active && *active != None) {
    return *active;
  }
  // Without a window manager the focus window is the one in front.
  Window focus = None;
  int revert = 0;
  XGetInputFocus(display_, &focus, &revert);
  // PointerRoot is a focus mode and not a window, so it becomes 0 just like None.
  return focus == None || focus == PointerRoot ? 0 : focus;
}

std::expected<Hwnd, OsError> X11Windows::gui_thread_focus(ThreadId) {
  return std::unexpected(OsError{.code = os_error::invalid_thread_id, .message = "X11 windows have no thread"});
}

std::string X11Windows::window_title(Hwnd window) {
  const std::lock_guard lock(mutex_);
  if (!window_exists(window)) return {};
  // A title that is set but empty is returned as it is; the older WM_NAME is read only when this
  // property is absent or of another type.
  if (auto title = property_text(window, net_wm_name_, utf8_string_)) return *title;
  char* name = nullptr;
  std::string title;
  if (XFetchName(display_, window, &name) != 0 && name != nullptr) {
    title = name;
    XFree(name);
  }
  return title;
}

std::optional<WindowThreadProcess> X11Windows::window_thread_process(Hwnd window) {
  const std::lock_guard lock(mutex_);
  if (!window_exists(window)) return std::nullopt;
  // Clients that do not say their process id have 0.
  const auto pid = property_cardinal(window, net_wm_pid_, XA_CARDINAL);
  return WindowThreadProcess{.thread = 0, .process = static_cast<ProcessId>(pid.value_or(0))};
}

std::expected<std::string, OsError> X11Windows::process_image_path(ProcessId process) {
  if (process == 0) return std::unexpected(OsError{.code = os_error::invalid_parameter, .message = "No process"});
  std::error_code error;
  // The link can be unreadable for another user's process, and the system's error code is then
  // passed on. For a running program whose file was deleted, Linux adds " (deleted)" to the path,
  // which is returned unchanged.
  const auto path = std::filesystem::read_symlink("/proc/" + std::to_string(process) + "/exe", error);
  if (error) {
    return std::unexpected(OsError{.code = static_cast<std::uint32_t>(error.value()), .message = error.message()});
  }
  return path.string();
}

// Climbs until the parent is the root window. Under a window manager that wraps clients in frames,
// the result is the frame: client 0x20 inside frame 0x10 gives 0x10. The root itself has no parent
// and is returned unchanged.
Hwnd X11Windows::root_ancestor(Hwnd window) {
  const std::lock_guard lock(mutex_);
  Window current = window;
  while (true) {
    Window root_return = None;
    Window parent = None;
    Window* children = nullptr;
    unsigned int count = 0;
    // A window can vanish during the climb, and the answer is then 0.
    if (XQueryTree(display_, current, &root_return, &parent, &children, &count) == 0) return 0;
    // The children are not needed, but Xlib allocates the list anyway and the caller has to free
    // it.
    if (children != nullptr) XFree(children);
    if (parent == root_return || parent == None) return current;
    current = parent;
  }
}

bool X11Windows::is_window(Hwnd window) {
  const std::lock_guard lock(mutex_);
  return window_exists(window);
}

// Nothing is asked of the window, so false is no proof that it responds.
bool X11Windows::is_hung_app_window(Hwnd) { return false; }

bool X11Windows::set_foreground_window(Hwnd window) {
  const std::lock_guard lock(mutex_);
  if (!window_exists(window)) return false;
  // A window manager that follows EWMH keeps this property on the root window, so its presence
  // decides who may set the focus below.
  const bool managed = property_cardinal(root_, net_supporting_wm_check_, XA_WINDOW).value_or(None) != None;
  if (managed) {
    // The window manager decides what comes to the front; source 2 says
    // a pager-like tool asks, which managers honour without stealing
    // protection.
    XEvent event{};
    event.xclient.type = ClientMessage;
    // This names the window to activate; the event itself goes to the root window, where the
    // manager listens through the two substructure masks.
    event.xclient.window = window;
    event.xclient.message_type = net_active_window_;
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2;
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display_, root_, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
  }
  XRaiseWindow(display_, window);
  // With a manager running, focus is left to it. Without one, nobody would act on the message, so
  // the focus is set directly.
  if (!managed) XSetInputFocus(display_, window, RevertToParent, CurrentTime);
  // The requests have reached the server and been processed before the return. True means that
  // they were made, not that the window is now in front, since a manager may act later or refuse.
  XSync(display_, False);
  return true;
}

bool X11Windows::attach_thread_input(ThreadId, ThreadId, bool) { return false; }
ProcessId X11Windows::current_process_id() { return static_cast<ProcessId>(getpid()); }

}  // namespace velutrin::platform::linux_x11
