// The screen on X11: XRandR 1.5 monitors, in physical pixels at scale 1
// (X11 has no per-monitor scale), and XGetImage of the root window.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>
#undef Status

#include <algorithm>
#include <bit>
#include <mutex>

#include "platform/linux/x11_connection.h"
#include "platform/png_codec.h"
#include "platform/screen_source.h"

namespace velutrin::platform {
namespace {

// XDestroyImage releases the pixel data together with the structure, so nothing else may free
// image->data.
struct ImageDestroyer {
  void operator()(XImage* image) const { XDestroyImage(image); }
};

// The channel's 8 bits out of a pixel, whatever its mask's place and width.
std::uint8_t channel(unsigned long pixel, unsigned long mask) {
  // A visual without colour masks gives black. Without this return, countr_zero would yield the
  // full width of the type, and shifting by that much is undefined.
  if (mask == 0) return 0;
  const int shift = std::countr_zero(mask);
  const int bits = std::popcount(mask);
  const unsigned long value = (pixel & mask) >> shift;
  // Wide channels keep their top 8 bits: a 10-bit 1023 is shifted by 2 and gives 255.
  if (bits >= 8) return static_cast<std::uint8_t>(value >> (bits - 8));
  // Narrow channels are stretched so that full stays full: of 5 bits, 31 gives 255 and 16 gives
  // 4080 / 31 = 131. A plain left shift would leave white at 248.
  return static_cast<std::uint8_t>((value * 255U) / ((1UL << bits) - 1U));
}

// Each public call holds the mutex for its whole length, so calls from several threads take turns
// on the one connection. This also keeps one call's X errors from being counted against another's
// grab.
class X11ScreenSource final : public ScreenSource {
 public:
  explicit X11ScreenSource(linux_x11::DisplayConnection display) : display_(std::move(display)) {}

  Result<std::vector<ScreenDisplay>> displays() override {
    const std::lock_guard lock(mutex_);
    Display* display = display_.get();
    const Window root = DefaultRootWindow(display);
    std::vector<ScreenDisplay> found;
    int event_base = 0;
    int error_base = 0;
    if (XRRQueryExtension(display, &event_base, &error_base) != 0) {
      int count = 0;
      // True asks for active monitors only.
      XRRMonitorInfo* monitors = XRRGetMonitors(display, root, True, &count);
      // The rotation moves just the newest entry to the front and keeps the order of the rest: A,
      // B, C with B primary comes out as B, A, C.
      for (int i = 0; i < count; ++i) {
        found.push_back(ScreenDisplay{static_cast<double>(monitors[i].x), static_cast<double>(monitors[i].y),
                                      static_cast<double>(monitors[i].width), static_cast<double>(monitors[i].height),
                                      1.0});
        // The primary monitor first, as Windows lists it.
        if (monitors[i].primary != 0) std::rotate(found.begin(), found.end() - 1, found.end());
      }
      if (monitors != nullptr) XRRFreeMonitors(monitors);
    }
    // Without XRandR, or when it reports no monitor, the whole default screen stands in as one
    // display, so the list is not empty.
    if (found.empty()) {
      const int screen = DefaultScreen(display);
      found.push_back(ScreenDisplay{0, 0, static_cast<double>(DisplayWidth(display, screen)),
                                    static_cast<double>(DisplayHeight(display, screen)), 1.0});
    }
    return found;
  }

  Result<RgbaImage> grab(const ScreenDisplay& wanted) override {
    const std::lock_guard lock(mutex_);
    Display* display = display_.get();
    const auto width = static_cast<unsigned>(wanted.width);
    const auto height = static_cast<unsigned>(wanted.height);
    const auto bytes = rgba_byte_count(width, height);
    // Refused before anything is asked of the server: an empty side, or a size for which
    // rgba_byte_count gives no value. The buffer below relies on that value.
    if (width == 0 || height == 0 || !bytes) return fail("Invalid screenshot dimensions");
    (void)linux_x11::had_error_since_last_check(display);
    const std::unique_ptr<XImage, ImageDestroyer> image(
        XGetImage(display, DefaultRootWindow(display), static_cast<int>(wanted.x), static_cast<int>(wanted.y), width,
                  height, AllPlanes, ZPixmap));
    // Older errors were cleared just before the request, so one seen now comes from this read, for
    // instance a BadMatch for a rectangle reaching outside the root window. XGetImage waits for
    // its reply, so the error has arrived by this point.
    if (!image || linux_x11::had_error_since_last_check(display)) return fail("Cannot read the screen");
    RgbaImage out{width, height, std::vector<std::uint8_t>(*bytes)};
    const unsigned long red = image->red_mask;
    const unsigned long green = image->green_mask;
    const unsigned long blue = image->blue_mask;
    // The common layout is read straight from memory, which spares a call for each pixel. Other
    // depths and byte orders go through XGetPixel, which knows the image's format.
    const bool direct = image->bits_per_pixel == 32 && image->byte_order == LSBFirst;
    for (unsigned y = 0; y < height; ++y) {
      // Source rows may be padded, so they are stepped by bytes_per_line, while the output is
      // packed at four bytes a pixel. The size_t factors keep the products from wrapping at 32
      // bits.
      const auto* row = reinterpret_cast<const std::uint8_t*>(image->data) + std::size_t{y} * static_cast<std::size_t>(image->bytes_per_line);
      std::uint8_t* to = out.pixels.data() + std::size_t{y} * width * 4;
      for (unsigned x = 0; x < width; ++x, to += 4) {
        unsigned long pixel = 0;
        if (direct) {
          // The lowest byte comes first: 10 20 30 00 in hex makes the pixel 0x00302010, from which
          // a red mask of 0xFF0000 takes 0x30.
          const std::uint8_t* from = row + std::size_t{x} * 4;
          pixel = static_cast<unsigned long>(from[0]) | (static_cast<unsigned long>(from[1]) << 8U) |
                  (static_cast<unsigned long>(from[2]) << 16U) | (static_cast<unsigned long>(from[3]) << 24U);
        } else {
          pixel = XGetPixel(image.get(), static_cast<int>(x), static_cast<int>(y));
        }
        to[0] = channel(pixel, red);
        to[1] = channel(pixel, green);
        to[2] = channel(pixel, blue);
        // Always opaque, as no alpha is taken from the image.
        to[3] = 255;
      }
    }
    return out;
  }

  void flush() override {
    const std::lock_guard lock(mutex_);
    // Waits until the server has processed every request sent so far on this connection; False
    // leaves queued events in place.
    XSync(display_.get(), False);
  }

 private:
  std::mutex mutex_;
  linux_x11::DisplayConnection display_;
};

}  // namespace

Result<std::unique_ptr<ScreenSource>> make_screen_source() {
  auto display = linux_x11::open_trapped_display();
  if (!display) return fail(display.error());
  // The connection moves into the source, which owns it from here on.
  return std::unique_ptr<ScreenSource>(std::make_unique<X11ScreenSource>(std::move(*display)));
}

}  // namespace velutrin::platform
