/*
 * Gives a paste its own X connection and everything that works over it. The factory at the end
 * ignores the session it is handed, and creation fails unless the display opens and offers XTest.
 * The key input and the window calls share that one connection and one mutex, so neither can
 * interleave its requests with the other's. What ports() hands out is drawn from the bundle held
 * here, so this object should outlive its use.
 */
#include "platform/linux/x11_paste_input.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
// Xlib names its int result type with a macro that hides our own Status.
#undef Status

#include <mutex>

#include "common/clock.h"
#include "common/sleeper.h"
#include "platform/linux/x11_key_input.h"
#include "platform/linux/x11_own_displays.h"
#include "platform/linux/x11_windows.h"
#include "platform/threads.h"

namespace velutrin::platform::linux_x11 {
namespace {

// Closed last, after everything that speaks over it.
struct OwnDisplay {
  explicit OwnDisplay(Display* opened) : display(opened) {}
  ~OwnDisplay() { close_own_display(display); }
  // A copy would close the same display a second time.
  OwnDisplay(const OwnDisplay&) = delete;
  OwnDisplay& operator=(const OwnDisplay&) = delete;
  Display* display;
};

}  // namespace

struct X11PasteInput::Connection {
  // Members are built in declaration order, so the display and the mutex are ready before keys and
  // windows receive them. Destruction runs in reverse, which is why own has to stay first.
  explicit Connection(Display* opened) : own(opened), keys(opened, mutex), windows(opened, mutex) {}

  OwnDisplay own;
  std::mutex mutex;  // one caller at a time on the connection
  X11KeyInput keys;
  X11Windows windows;
  SystemClock clock;
  SystemSleeper sleeper;
  std::unique_ptr<Spawner> spawner{make_system_spawner()};
};

X11PasteInput::X11PasteInput(std::unique_ptr<Connection> connection) : connection_(std::move(connection)) {}
// Defined here because the header only declares Connection, and unique_ptr needs the complete type
// to delete it.
X11PasteInput::~X11PasteInput() = default;

Result<std::unique_ptr<X11PasteInput>> X11PasteInput::create(const std::string& display_name) {
  Display* display = open_own_display(display_name);
  if (display == nullptr) return fail("Cannot open the X display for typing a paste");
  int event_base = 0;
  int error_base = 0;
  int major = 0;
  int minor = 0;
  // Zero means the extension is missing. No OwnDisplay holds the connection yet, so this path has
  // to close it by hand.
  if (XTestQueryExtension(display, &event_base, &error_base, &major, &minor) == 0) {
    close_own_display(display);
    return fail("The X display has no XTest extension for typing a paste");
  }
  // The constructor is private, which std::make_unique could not reach.
  return std::unique_ptr<X11PasteInput>(new X11PasteInput(std::make_unique<Connection>(display)));
}

PasteInputPorts X11PasteInput::ports() {
  return {connection_->keys,    connection_->keys,    connection_->windows,
          connection_->clock,   connection_->sleeper, *connection_->spawner};
}

}  // namespace velutrin::platform::linux_x11

namespace velutrin::platform {

Result<std::unique_ptr<PasteInput>> make_paste_input(InputSession&) {
  auto input = linux_x11::X11PasteInput::create();
  if (!input) return std::unexpected(input.error());
  return std::unique_ptr<PasteInput>(std::move(*input));
}

}  // namespace velutrin::platform
