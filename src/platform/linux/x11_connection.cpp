#include "platform/linux/x11_connection.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace velutrin::platform::linux_x11 {
namespace {

struct Trapped {
  Display* display;
  bool error;
};

std::mutex g_mutex;
std::vector<Trapped> g_trapped;
XErrorHandler g_previous = nullptr;
bool g_installed = false;

int on_error(Display* display, XErrorEvent* event) {
  {
    const std::lock_guard lock(g_mutex);
    for (auto& trapped : g_trapped) {
      if (trapped.display == display) {
        trapped.error = true;
        return 0;
      }
    }
  }
  return g_previous != nullptr ? g_previous(display, event) : 0;
}

}  // namespace

void DisplayCloser::operator()(Display* display) const {
  {
    const std::lock_guard lock(g_mutex);
    std::erase_if(g_trapped, [display](const Trapped& trapped) { return trapped.display == display; });
  }
  XCloseDisplay(display);
}

Result<DisplayConnection> open_trapped_display() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return fail("Cannot open the X display");
  const std::lock_guard lock(g_mutex);
  if (!g_installed) {
    g_previous = XSetErrorHandler(on_error);
    g_installed = true;
  }
  g_trapped.push_back({display, false});
  return DisplayConnection(display);
}

bool had_error_since_last_check(Display* display) {
  XSync(display, False);
  const std::lock_guard lock(g_mutex);
  for (auto& trapped : g_trapped) {
    if (trapped.display == display) {
      const bool error = trapped.error;
      trapped.error = false;
      return error;
    }
  }
  return false;
}

}  // namespace velutrin::platform::linux_x11
