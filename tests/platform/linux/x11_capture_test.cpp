// The region capture on a real X server (Xvfb): a window of this test paints
// known colours, the capture freezes the screen, a region chosen through the
// page commands is saved as a PNG and copied to the clipboard, where another
// X client (xclip) reads it back.
#include <gtest/gtest.h>

#include <cstdio>
#include <thread>

#include "common/file_read.h"
#include "platform/linux/x11_clipboard.h"
#include "platform/png_codec.h"
#include "platform/threads.h"
#include "screenshot/desktop_geometry.h"
#include "tests/support/fake_host/fake_host.h"
#include "tests/support/screenshot_fakes/screenshot_fakes.h"
#include "temp_folder/temp_folder.h"

// Xlib last: its macros (None, Status) clash with names above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <unistd.h>
#undef Status

namespace velutrin::screenshot {
namespace {

// X gets these as raw pixel values, 0xRRGGBB on a visual that keeps red in the high byte;
// red_pixel and blue_pixel below are the same colours as bytes of the captured image.
constexpr unsigned long red = 0xFF0000;
constexpr unsigned long blue = 0x0000FF;
constexpr int window_x = 100;
constexpr int window_y = 50;

// Collects what the command writes to standard output until it closes the pipe. The exit status is
// dropped, so a command that fails shows up as empty or undecodable output. Bytes are appended by
// count, so the zero bytes of a PNG survive.
std::string run(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[65536];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
  ::pclose(pipe);
  return out;
}

// A 200×100 red window at (100, 50) with a blue 50×40 block 20 right and
// 10 down of its corner, marked as this process's window.
class Painter {
 public:
  // If no display opens, the object stays without a window; a test must assert open() first,
  // because paint() and mapped() use display_ unchecked.
  Painter() : display_(XOpenDisplay(nullptr)) {
    if (display_ == nullptr) return;
    XSetWindowAttributes attributes{};
    // Keeps a window manager from moving or decorating the window, so that it really lies at (100,
    // 50), where the tests look for its pixels.
    attributes.override_redirect = True;
    attributes.background_pixel = red;
    window_ = XCreateWindow(display_, DefaultRootWindow(display_), window_x, window_y, 200, 100, 0, CopyFromParent,
                            InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
    // Xlib reads format 32 property data as an array of long, even where long has 64 bits, so a
    // pid_t passed directly would be too short.
    const long pid = getpid();
    XChangeProperty(display_, window_, XInternAtom(display_, "_NET_WM_PID", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
    // Has to come before the mapping: an Expose sent before it was selected is never delivered,
    // and the loop below would wait for it without end.
    XSelectInput(display_, window_, ExposureMask | StructureNotifyMask);
    XMapWindow(display_, window_);
    // Drawing into a window that is not yet viewable is lost. The first Expose says that it can be
    // painted.
    for (XEvent event; XNextEvent(display_, &event) == 0;) {
      if (event.type == Expose) break;
    }
    paint();
  }
  // Closing the connection also destroys the window, as the server frees a client's resources when
  // it leaves.
  ~Painter() {
    if (display_ != nullptr) XCloseDisplay(display_);
  }
  void paint() {
    GC gc = XCreateGC(display_, window_, 0, nullptr);
    XSetForeground(display_, gc, red);
    XFillRectangle(display_, window_, gc, 0, 0, 200, 100);
    XSetForeground(display_, gc, blue);
    // Window columns 20 to 69 and rows 10 to 49, so on the screen x 120 to 169 and y 60 to 99.
    XFillRectangle(display_, window_, gc, 20, 10, 50, 40);
    XFreeGC(display_, gc);
    // Waits until the server has carried out the drawing. Without it a grab over another
    // connection could come before the colours.
    XSync(display_, False);
  }
  [[nodiscard]] bool open() const { return display_ != nullptr; }
  [[nodiscard]] Window window() const { return window_; }
  // Asks the server at each call, so it also sees a hide or show that came over another
  // connection.
  [[nodiscard]] bool mapped() {
    XWindowAttributes attributes{};
    XGetWindowAttributes(display_, window_, &attributes);
    return attributes.map_state == IsViewable;
  }

 private:
  Display* display_;
  Window window_{0};
};

// Rows follow each other without padding, four bytes a pixel. In a 1920 wide image (125, 65)
// starts at byte (65 * 1920 + 125) * 4 = 499700. The point must lie inside the image, as nothing
// checks it here.
std::array<std::uint8_t, 4> pixel(const platform::RgbaImage& image, std::uint32_t x, std::uint32_t y) {
  const auto at = (std::size_t{y} * image.width + x) * 4;
  return {image.pixels[at], image.pixels[at + 1], image.pixels[at + 2], image.pixels[at + 3]};
}

constexpr std::array<std::uint8_t, 4> red_pixel{255, 0, 0, 255};
constexpr std::array<std::uint8_t, 4> blue_pixel{0, 0, 255, 255};

TEST(X11Capture, TheGrabShowsWhatAWindowPainted) {
  Painter painter;
  ASSERT_TRUE(painter.open());
  auto screen = platform::make_screen_source();
  ASSERT_TRUE(screen) << screen.error();
  const auto displays = (*screen)->displays();
  ASSERT_TRUE(displays) << displays.error();
  // The test needs a display with a single 1920×1080 monitor; the exact match below fails on
  // another size.
  ASSERT_EQ(displays->size(), 1U);
  EXPECT_EQ(displays->front(), (platform::ScreenDisplay{0, 0, 1920, 1080, 1.0}));
  const auto image = (*screen)->grab(displays->front());
  ASSERT_TRUE(image) << image.error();
  // Window point (25, 15) is inside the blue block, and (150, 80) is right of and below it, in the
  // red.
  EXPECT_EQ(pixel(*image, window_x + 25, window_y + 15), blue_pixel);
  EXPECT_EQ(pixel(*image, window_x + 150, window_y + 80), red_pixel);
  // Nothing is known about the colour outside the window, so just the alpha is checked: it must be
  // opaque.
  EXPECT_EQ(pixel(*image, 5, 5)[3], 255);
}

// Two monitors on one screen, defined by a client of the test that stays
// connected while the capture lists them (the server drops them with it).
TEST(X11Capture, TwoMonitorsOnOneScreenGiveTheirUnion) {
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  const Window root = DefaultRootWindow(display);
  // Defines a monitor with no output attached (the 0). The physical size is in millimetres: 960
  // pixels give 240 mm, roughly 100 dots per inch.
  const auto add = [&](const char* name, int x, int y, int width, int height) {
    XRRMonitorInfo* monitor = XRRAllocateMonitor(display, 0);
    monitor->name = XInternAtom(display, name, False);
    monitor->x = x;
    monitor->y = y;
    monitor->width = width;
    monitor->height = height;
    monitor->mwidth = width / 4;
    monitor->mheight = height / 4;
    XRRSetMonitor(display, root, monitor);
    XRRFreeMonitors(monitor);
  };
  add("shots-left", 0, 0, 960, 1080);
  add("shots-right", 960, 0, 960, 600);
  // The server must know both monitors before the capture asks for its list.
  XSync(display, False);
  auto screen = platform::make_screen_source();
  ASSERT_TRUE(screen);
  const auto displays = (*screen)->displays();
  // The list is already held in `displays`, so the monitors go before the checks on it: a failing
  // ASSERT leaves the test at once and would skip a removal placed after it.
  XRRDeleteMonitor(display, root, XInternAtom(display, "shots-left", False));
  XRRDeleteMonitor(display, root, XInternAtom(display, "shots-right", False));
  XCloseDisplay(display);
  ASSERT_TRUE(displays);
  // At least two, not exactly two, so that a further monitor listed by the server does not fail
  // the test.
  ASSERT_GE(displays->size(), 2U) << ::testing::PrintToString(displays->size());
  EXPECT_NE(std::find(displays->begin(), displays->end(), platform::ScreenDisplay{960, 0, 960, 600, 1.0}),
            displays->end());
  // The right monitor is 600 high and the left one 1080; the union takes the larger height and the
  // widths add up to 1920.
  EXPECT_EQ(virtual_desktop_bounds(*displays), (CaptureRect{0, 0, 1920, 1080}));
}

TEST(X11Capture, ThisProcesssWindowsAreHiddenAndShownAgain) {
  Painter painter;
  ASSERT_TRUE(painter.open());
  auto own = platform::make_own_windows();
  const auto windows = own->visible_own_windows();
  // The painter's window is recognised by its X id. It counts as the process's own although it was
  // made on a connection of its own.
  const auto found = std::find_if(windows.begin(), windows.end(),
                                  [&](const auto& w) { return w.handle.value == painter.window(); });
  ASSERT_NE(found, windows.end());
  EXPECT_TRUE(own->is_own_window(found->handle));
  own->show_window(found->handle, platform::sw_hide);
  // Polls for up to about a second (200 times 5 ms), as the change need not be visible when
  // show_window returns. The EXPECT after the loop decides.
  for (int i = 0; i < 200 && painter.mapped(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_FALSE(painter.mapped());
  own->show_window(found->handle, platform::sw_shownoactivate);
  for (int i = 0; i < 200 && !painter.mapped(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_TRUE(painter.mapped());
  // An id that is not the painter's window, to show that the answer is not simply yes for each X
  // handle.
  EXPECT_FALSE(own->is_own_window(platform::NativeHandle{platform::NativeHandle::Kind::x11, 0x7fffff}));
}

TEST(X11Capture, ARegionChosenThroughTheCommandsIsSavedAndCopied) {
  Painter painter;
  ASSERT_TRUE(painter.open());
  auto screen = platform::make_screen_source();
  ASSERT_TRUE(screen);
  auto clipboard = platform::linux_x11::X11Clipboard::create();
  ASSERT_TRUE(clipboard) << clipboard.error();
  test_support::TempFolder folder;
  std::unique_ptr<Spawner> spawner = platform::make_system_spawner();
  velutrin::testing::FakeHost host;
  velutrin::testing::FakeNativeWindows native;
  // The fakes are wired to the real screen source, so the captured pixels come from the X server.
  testing::ScreenshotParts parts{host, native, **screen, *spawner, folder.path()};
  // The real clipboard instead of the fake one.
  RegionActions actions(parts.capture,
                        RegionActionPorts{parts.settings, **clipboard, parts.gate, [](const auto&) {},
                                          [](std::string_view) {}, parts.environment, folder.path(), parts.clock,
                                          [](WallTime) { return std::chrono::seconds{0}; }});
  commands::TaskRuntime runtime{*spawner, 2};
  commands::Dispatcher dispatcher{runtime};
  ASSERT_TRUE(register_screenshot_commands(
      dispatcher, ScreenshotCommandOwners{parts.capture, actions, parts.editor, parts.pending, parts.recognition}));
  host.set_invoke_handler(dispatcher.handler());
  // The answer may be filled in after invoke returns, so this waits up to about five seconds for a
  // result or an error. On a timeout none is set, and the caller's ASSERT on json fails.
  const auto call = [&](std::string_view command, const std::string& args) {
    const auto answer = host.invoke("screenshot_overlay", command, args);
    for (int i = 0; i < 5000 && !(answer->json || answer->bytes || answer->error); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return answer;
  };

  // The blue block and the red to its right: 80×40 from (120, 60).
  const std::string region = R"("x":120,"y":60,"width":80,"height":40)";
  // The block covers the first 50 of 80 columns, so column 49 is the last blue and 50 the first
  // red: a region shifted by one column fails. An ASSERT in here leaves the lambda, not the test.
  const auto check = [](const platform::RgbaImage& image) {
    ASSERT_EQ(image.width, 80U);
    ASSERT_EQ(image.height, 40U);
    EXPECT_EQ(pixel(image, 0, 0), blue_pixel);
    EXPECT_EQ(pixel(image, 49, 39), blue_pixel);
    EXPECT_EQ(pixel(image, 50, 0), red_pixel);
    EXPECT_EQ(pixel(image, 79, 39), red_pixel);
  };

  parts.capture.open_overlay();
  // The id must match the captureId in the command that follows; the second overlay counts on to
  // 2.
  ASSERT_EQ(parts.capture.active_capture_id(), 1U);
  const auto target = folder.path() / "region.png";
  const auto saved = call("capture_region_and_save_to_disk",
                          R"({"captureId":1,)" + region + R"(,"path":)" + commands::Json(target.string()).dump() + "}");
  ASSERT_TRUE(saved->json) << saved->error.value_or("");
  const auto png = read_file(target);
  ASSERT_TRUE(png) << png.error();
  const auto written = platform::decode_png(*png);
  ASSERT_TRUE(written) << written.error();
  check(*written);

  parts.capture.open_overlay();
  ASSERT_EQ(parts.capture.active_capture_id(), 2U);
  const auto copied = call("capture_region_and_copy_to_clipboard", R"({"captureId":2,)" + region + "}");
  ASSERT_TRUE(copied->json) << copied->error.value_or("");
  // An X selection is served by its owner on request, so `clipboard` has to be alive while xclip
  // reads.
  const auto pasted = platform::decode_png(run("xclip -selection clipboard -t image/png -o 2>/dev/null"));
  ASSERT_TRUE(pasted) << pasted.error();
  check(*pasted);
}

}  // namespace
}  // namespace velutrin::screenshot
