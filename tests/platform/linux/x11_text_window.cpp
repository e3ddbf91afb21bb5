/*
 * A small X11 window that stands in for a text field, so that a test can see which keys and pastes
 * arrive. The constructor maps the window and then hands the connection to a thread, whose loop
 * feeds each event to one handler. That handler turns key presses into text, asks for the
 * clipboard on Ctrl+V and serves its own copy to other clients. Callers read or preset the text
 * from their own thread, so the text, the selection flag and the copied text are guarded by one
 * mutex.
 */
#include "x11_text_window.h"

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

#include "common/utf.h"

namespace velutrin::test_support {

X11TextWindow::X11TextWindow(const std::string& title) {
  // A busy server can refuse a new connection for a moment.
  for (int attempt = 0; attempt < 20 && display_ == nullptr; ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    display_ = XOpenDisplay(nullptr);
  }
  if (display_ == nullptr) throw std::runtime_error("no X display");
  window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 10, 10, 300, 100, 0, 0, 0);
  XStoreName(display_, window_, title.c_str());
  // Xlib takes format 32 data as an array of long, so the pid is widened first.
  const long pid = getpid();
  XChangeProperty(display_, window_, XInternAtom(display_, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&pid), 1);
  clipboard_ = XInternAtom(display_, "CLIPBOARD", False);
  utf8_string_ = XInternAtom(display_, "UTF8_STRING", False);
  paste_property_ = XInternAtom(display_, "TEXT_WINDOW_PASTE", False);
  targets_ = XInternAtom(display_, "TARGETS", False);
  XSelectInput(display_, window_, KeyPressMask | StructureNotifyMask);
  XMapWindow(display_, window_);
  XEvent event;
  // Waits until the window is mapped, since X refuses the focus to a window that is not viewable.
  // It must end before the thread starts, which then reads the events.
  do {
    XNextEvent(display_, &event);
  } while (event.type != MapNotify);
  thread_ = std::thread([this] { loop(); });
}

X11TextWindow::~X11TextWindow() {
  stopping_ = true;
  // The thread uses the connection until it ends, so it is joined before the window and the
  // display go.
  thread_.join();
  XDestroyWindow(display_, window_);
  XCloseDisplay(display_);
}

std::string X11TextWindow::received() const {
  const std::lock_guard lock(mutex_);
  return received_;
}

// Compares the whole text, not a part of it, and looks once more after the deadline.
bool X11TextWindow::wait_for(const std::string& text, double seconds) const {
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < until) {
    if (received() == text) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return received() == text;
}

void X11TextWindow::select_text(const std::string& text) {
  const std::lock_guard lock(mutex_);
  received_ = text;
  selected_ = true;
}

// With "abc" selected, "x" leaves "x"; a following "y" is appended and gives "xy".
void X11TextWindow::replace_selection_with(const std::string& text) {
  const std::lock_guard lock(mutex_);
  if (selected_) received_.clear();
  selected_ = false;
  received_ += text;
}

void X11TextWindow::loop() {
  pollfd descriptor{ConnectionNumber(display_), POLLIN, 0};
  while (!stopping_) {
    // Drains Xlib's own queue before polling: events already read from the socket would not wake
    // poll. The 10 ms limit lets the loop notice stopping_.
    while (XPending(display_) > 0) {
      XEvent event;
      XNextEvent(display_, &event);
      handle(event);
    }
    static_cast<void>(::poll(&descriptor, 1, 10));
  }
}

void X11TextWindow::handle(XEvent& event) {
  if (event.type == KeyPress) {
    // What the key means now, asked of the server: typing remaps spare key
    // codes to characters, and a cached map would lag behind.
    int per_code = 0;
    KeySym* map = XGetKeyboardMapping(display_, static_cast<KeyCode>(event.xkey.keycode), 1, &per_code);
    // Takes the first symbol of the key code, whatever Shift says.
    const KeySym symbol = map != nullptr && per_code > 0 ? map[0] : NoSymbol;
    if (map != nullptr) XFree(map);
    if ((event.xkey.state & ControlMask) != 0) {
      if (symbol == XK_v) {
        ++pastes_;
        // Only asks; the text comes later as a SelectionNotify. Waiting here would block when this
        // window owns the clipboard itself, as this thread must also serve the request.
        XConvertSelection(display_, clipboard_, utf8_string_, paste_property_, window_, event.xkey.time);
        XFlush(display_);
      } else if (symbol == XK_a) {
        const std::lock_guard lock(mutex_);
        selected_ = !received_.empty();
      } else if (symbol == XK_c) {
        {
          const std::lock_guard lock(mutex_);
          if (!selected_) return;  // nothing selected: an editor leaves the clipboard alone
          // A snapshot, so later typing does not change what is pasted elsewhere.
          copied_ = received_;
        }
        XSetSelectionOwner(display_, clipboard_, window_, event.xkey.time);
        XFlush(display_);
      }
      return;
    }
    char32_t character = 0;
    // Unicode keysyms are the code point plus 0x01000000: 0x010020AC gives U+20AC. Latin-1 keysyms
    // equal their code points, and keys such as modifiers stay 0 and type nothing.
    if ((symbol & 0xFF000000UL) == 0x01000000UL) character = static_cast<char32_t>(symbol & 0x00FFFFFFUL);
    if ((symbol >= 0x20 && symbol <= 0x7E) || (symbol >= 0xA0 && symbol <= 0xFF)) character = static_cast<char32_t>(symbol);
    if (symbol == XK_Return) character = U'\n';
    if (character != 0) {
      std::string typed;
      append_utf8(typed, character);
      replace_selection_with(typed);
    }
    return;
  }
  if (event.type == SelectionRequest) {
    serve_copy(event);
    return;
  }
  // A property of None means that the owner could not convert the selection.
  if (event.type == SelectionNotify && event.xselection.property != None) {
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display_, window_, paste_property_, 0, 1 << 24, True, AnyPropertyType, &type, &format,
                           &items, &after, &data) == Success &&
        data != nullptr) {
      replace_selection_with(std::string(reinterpret_cast<char*>(data), items));
    }
    if (data != nullptr) XFree(data);
  }
}

// The copy as an editor serves it: its list of targets and the text.
void X11TextWindow::serve_copy(XEvent& event) {
  const XSelectionRequestEvent& request = event.xselectionrequest;
  XSelectionEvent reply{};
  reply.type = SelectionNotify;
  reply.display = display_;
  reply.requestor = request.requestor;
  reply.selection = request.selection;
  reply.target = request.target;
  reply.time = request.time;
  // Stays None for a target not offered, which tells the requestor no; an answer is sent either
  // way.
  reply.property = None;
  // Older clients may name no property; the target's atom then serves as its name.
  const Atom property = request.property == None ? request.target : request.property;
  if (request.target == targets_) {
    const Atom offered[] = {targets_, utf8_string_};
    XChangeProperty(display_, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(offered), 2);
    reply.property = property;
  } else if (request.target == utf8_string_) {
    std::string copied;
    {
      const std::lock_guard lock(mutex_);
      copied = copied_;
    }
    XChangeProperty(display_, request.requestor, property, utf8_string_, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(copied.data()), static_cast<int>(copied.size()));
    reply.property = property;
  }
  XSendEvent(display_, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
  XFlush(display_);
}

}  // namespace velutrin::test_support
