/*
 * Acts as the system tray of the default screen: the constructor takes the tray selection with a
 * tiny window that is never mapped, then announces itself to clients. Dock requests arrive as
 * events on the same connection, and dock_requested() drains them when polled. That call needs
 * open() to be true.
 */
#include "xembed_tray_manager.h"

#include <X11/Xlib.h>

#include <string>

namespace velutrin::platform {

struct XembedTrayManager::State {
  Display* display{nullptr};
  Window window{0};
  Atom opcode{0};
  bool docked{false};
};

XembedTrayManager::XembedTrayManager() : state_(std::make_unique<State>()) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return;
  state_->display = display;
  const int screen = DefaultScreen(display);
  const Window root = RootWindow(display, screen);
  state_->window = XCreateSimpleWindow(display, root, 0, 0, 1, 1, 0, 0, 0);
  // The selection is named per screen: screen 0 gives _NET_SYSTEM_TRAY_S0.
  const Atom selection = XInternAtom(display, ("_NET_SYSTEM_TRAY_S" + std::to_string(screen)).c_str(), False);
  state_->opcode = XInternAtom(display, "_NET_SYSTEM_TRAY_OPCODE", False);
  XSetSelectionOwner(display, selection, state_->window, CurrentTime);
  XEvent announce{};
  announce.xclient.type = ClientMessage;
  announce.xclient.window = root;
  announce.xclient.message_type = XInternAtom(display, "MANAGER", False);
  announce.xclient.format = 32;
  announce.xclient.data.l[0] = CurrentTime;
  announce.xclient.data.l[1] = static_cast<long>(selection);
  announce.xclient.data.l[2] = static_cast<long>(state_->window);
  // Sent after ownership is taken, so an icon that reacts to the announcement finds an owner to
  // ask.
  XSendEvent(display, root, False, StructureNotifyMask, &announce);
  // Without it the requests could stay in Xlib's buffer after the constructor returns.
  XSync(display, False);
}

XembedTrayManager::~XembedTrayManager() {
  if (state_->display != nullptr) XCloseDisplay(state_->display);
}

bool XembedTrayManager::open() const { return state_->display != nullptr; }

bool XembedTrayManager::dock_requested() {
  // XPending keeps XNextEvent from blocking when the queue is empty.
  while (XPending(state_->display) > 0) {
    XEvent event{};
    XNextEvent(state_->display, &event);
    if (event.type == ClientMessage && event.xclient.message_type == state_->opcode && event.xclient.data.l[1] == 0) {
      // Never reset, so later polls keep answering true after one request.
      state_->docked = true;
    }
  }
  return state_->docked;
}

}  // namespace velutrin::platform
