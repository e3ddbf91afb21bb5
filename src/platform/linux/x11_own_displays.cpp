#include "platform/linux/x11_own_displays.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace velutrin::platform::linux_x11 {
namespace {

std::mutex g_error_mutex;
std::vector<Display*> g_own_displays;
XErrorHandler g_previous_handler = nullptr;
bool g_handler_installed = false;

int on_x_error(Display* display, XErrorEvent* error) {
  {
    const std::lock_guard lock(g_error_mutex);
    if (std::ranges::find(g_own_displays, display) != g_own_displays.end()) return 0;
  }
  return g_previous_handler ? g_previous_handler(display, error) : 0;
}

}  // namespace

void register_own_display(Display* display) {
  const std::lock_guard lock(g_error_mutex);
  g_own_displays.push_back(display);
  if (!g_handler_installed) {
    g_previous_handler = XSetErrorHandler(on_x_error);
    g_handler_installed = true;
  }
}

void unregister_own_display(Display* display) {
  const std::lock_guard lock(g_error_mutex);
  std::erase(g_own_displays, display);
}

}  // namespace velutrin::platform::linux_x11
