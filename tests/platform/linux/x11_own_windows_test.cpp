// The program's own windows hidden for a region capture and shown again, on
// a virtual display under a window manager (openbox), as a desktop runs
// them: each comes back where it was, also when it is shown again at once,
// while the window manager may still be letting go of it, and when another
// window of ours holds the focus.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "platform/own_windows.h"

// X11 last: its macros (None, Status) clash with the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>
#undef Status

namespace velutrin::platform {
namespace {

using namespace std::chrono_literals;

struct XFreer {
  void operator()(void* data) const { XFree(data); }
};

// A top-level window of this process, as a toolkit makes one: its pid, a
// title, and the position it asked for in its size hints.
class OwnTestWindow {
 public:
  OwnTestWindow(Display* display, int x, int y) : display_(display) {
    const int screen = DefaultScreen(display_);
    window_ = XCreateSimpleWindow(display_, RootWindow(display_, screen), x, y, 320, 200, 0,
                                  BlackPixel(display_, screen), WhitePixel(display_, screen));
    const unsigned long pid = static_cast<unsigned long>(getpid());
    XChangeProperty(display_, window_, XInternAtom(display_, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
    XSizeHints hints{};
    hints.flags = PSize;
    hints.x = x;
    hints.y = y;
    hints.width = 320;
    hints.height = 200;
    XSetWMNormalHints(display_, window_, &hints);
    XStoreName(display_, window_, "own window");
    XSelectInput(display_, window_, StructureNotifyMask | PropertyChangeMask);
    XMapWindow(display_, window_);
    XSync(display_, False);
  }
  ~OwnTestWindow() {
    XDestroyWindow(display_, window_);
    XSync(display_, False);
  }
  OwnTestWindow(const OwnTestWindow&) = delete;
  OwnTestWindow& operator=(const OwnTestWindow&) = delete;

  [[nodiscard]] Window id() const { return window_; }
  [[nodiscard]] NativeHandle handle() const { return NativeHandle{NativeHandle::Kind::x11, window_}; }

  // Shown and managed: viewable, in the normal state the window manager
  // sets once it has taken the window in.
  [[nodiscard]] bool managed_and_shown() {
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display_, window_, &attributes) == 0 || attributes.map_state != IsViewable) return false;
    return wm_state() == NormalState;
  }
  // The window manager still counts the window as its own (normal or
  // iconic); it drops the state, or sets it withdrawn, when it lets go.
  [[nodiscard]] bool held_by_window_manager() {
    const auto state = wm_state();
    return state && *state != WithdrawnState;
  }

  // Where the window's own top-left corner is on the screen.
  [[nodiscard]] std::pair<int, int> position() {
    int x = 0;
    int y = 0;
    Window child = 0;
    XTranslateCoordinates(display_, window_, DefaultRootWindow(display_), 0, 0, &x, &y, &child);
    return {x, y};
  }

  [[nodiscard]] std::optional<unsigned long> wm_state() {
    const Atom property = XInternAtom(display_, "WM_STATE", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display_, window_, property, 0, 2, False, property, &type, &format, &count, &remaining,
                           &data) != Success) {
      return std::nullopt;
    }
    const std::unique_ptr<void, XFreer> owned(data);
    if (data == nullptr || format != 32 || count < 1) return std::nullopt;
    return reinterpret_cast<const unsigned long*>(data)[0];
  }

  void focus() {
    XSetInputFocus(display_, window_, RevertToParent, CurrentTime);
    XSync(display_, False);
  }

 private:
  Display* display_;
  Window window_{0};
};

// Waits for the window manager, which answers in its own time.
template <typename Condition>
bool eventually(Condition condition) {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(5ms);
  }
  return condition();
}

class X11OwnWindowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    display_ = XOpenDisplay(nullptr);
    ASSERT_NE(display_, nullptr) << "no X display";
    own_ = make_own_windows();
  }
  void TearDown() override {
    own_.reset();
    if (display_ != nullptr) XCloseDisplay(display_);
  }

  Display* display_{nullptr};
  std::unique_ptr<OwnWindows> own_;
};

// Hidden and at once shown again, as a capture cancelled at its start does,
// or as the restore finds a window the window manager has not let go of yet:
// the window comes back where it was, every time.
TEST_F(X11OwnWindowsTest, AWindowShownRightAfterItWasHiddenComesBackWhereItWas) {
  OwnTestWindow editor(display_, 300, 220);
  OwnTestWindow other(display_, 700, 420);
  ASSERT_TRUE(eventually([&] { return editor.managed_and_shown() && other.managed_and_shown(); }));
  const auto where = editor.position();
  ASSERT_NE(where, (std::pair{0, 0}));
  for (int attempt = 0; attempt < 12; ++attempt) {
    SCOPED_TRACE("attempt " + std::to_string(attempt));
    // Another window of ours has the focus, as the settings window may.
    other.focus();
    own_->show_window(editor.handle(), sw_hide);
    own_->show_window(other.handle(), sw_hide);
    own_->show_window(editor.handle(), sw_shownoactivate);
    own_->show_window(other.handle(), sw_shownoactivate);
    ASSERT_TRUE(eventually([&] { return editor.managed_and_shown() && other.managed_and_shown(); }));
    // Let the window manager finish what it does with a window it takes in.
    XSync(display_, False);
    EXPECT_EQ(editor.position(), where);
  }
}

// The usual round: hidden while the capture runs, shown at its end.
TEST_F(X11OwnWindowsTest, AWindowHiddenForACaptureComesBackWhereItWas) {
  OwnTestWindow editor(display_, 260, 180);
  ASSERT_TRUE(eventually([&] { return editor.managed_and_shown(); }));
  const auto where = editor.position();
  own_->show_window(editor.handle(), sw_hide);
  // The window manager has let go of it once it is unmapped and no longer
  // in the normal state.
  ASSERT_TRUE(eventually([&] {
    XWindowAttributes attributes{};
    return XGetWindowAttributes(display_, editor.id(), &attributes) != 0 && attributes.map_state == IsUnmapped &&
           !editor.managed_and_shown() && !editor.held_by_window_manager();
  }));
  own_->show_window(editor.handle(), sw_shownoactivate);
  ASSERT_TRUE(eventually([&] { return editor.managed_and_shown(); }));
  XSync(display_, False);
  EXPECT_EQ(editor.position(), where);
}

}  // namespace
}  // namespace velutrin::platform
