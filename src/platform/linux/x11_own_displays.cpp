/*
 * Keeps a mutex-guarded list of registered connections, each with an error flag that the
 * process-wide handler sets and take_own_display_error reads and clears.
 */
#include "platform/linux/x11_own_displays.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <mutex>
#include <utility>
#include <vector>

namespace velutrin::platform::linux_x11 {
namespace {

struct OwnDisplay {
  Display* display;
  bool error;  // since the last take_own_display_error
};

std::mutex g_error_mutex;
std::vector<OwnDisplay> g_own_displays;
XErrorHandler g_previous_handler = nullptr;
bool g_handler_installed = false;

// The lock ends before the previous handler runs, so that handler can use the functions here
// without deadlocking.
int on_x_error(Display* display, XErrorEvent* error) {
  {
    const std::lock_guard lock(g_error_mutex);
    const auto own = std::ranges::find(g_own_displays, display, &OwnDisplay::display);
    if (own != g_own_displays.end()) {
      own->error = true;
      return 0;
    }
  }
  return g_previous_handler ? g_previous_handler(display, error) : 0;
}

}  // namespace

void register_own_display(Display* display) {
  const std::lock_guard lock(g_error_mutex);
  g_own_displays.push_back({display, false});
  // Installed once only: a second XSetErrorHandler would return on_x_error itself, which would
  // then call itself endlessly for other connections' errors.
  if (!g_handler_installed) {
    g_previous_handler = XSetErrorHandler(on_x_error);
    g_handler_installed = true;
  }
}

void unregister_own_display(Display* display) {
  const std::lock_guard lock(g_error_mutex);
  std::erase_if(g_own_displays, [display](const OwnDisplay& own) { return own.display == display; });
}

bool take_own_display_error(Display* display) {
  // Comes before the lock because errors arriving during XSync run on_x_error on this thread, and
  // it takes the same mutex.
  XSync(display, False);
  const std::lock_guard lock(g_error_mutex);
  const auto own = std::ranges::find(g_own_displays, display, &OwnDisplay::display);
  return own != g_own_displays.end() && std::exchange(own->error, false);
}

Display* open_own_display(const std::string& display_name) {
  Display* display = nullptr;
  // Up to five attempts, 100 ms apart, so the pauses add at most 400 ms.
  for (int attempt = 0; attempt < 5 && display == nullptr; ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    display = XOpenDisplay(display_name.empty() ? nullptr : display_name.c_str());
  }
  if (display != nullptr) register_own_display(display);
  return display;
}

void close_own_display(Display* display) {
  unregister_own_display(display);
  XCloseDisplay(display);
}

}  // namespace velutrin::platform::linux_x11
