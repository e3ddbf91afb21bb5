// The screen on Windows: the monitors (EnumDisplayMonitors) with their
// scale (GetDpiForMonitor), and a GDI BitBlt from the screen per monitor.
// Every call runs per-monitor DPI aware, so rectangles and pixels are
// physical whatever the process's own awareness.
#include <windows.h>
#include <dwmapi.h>
#include <shellscalingapi.h>

#include <algorithm>
#include <cmath>

#include "platform/png_codec.h"
#include "platform/screen_source.h"
#include "platform/windows/error_text.h"

namespace velutrin::platform {
namespace {

// Per-monitor awareness for the calling thread while it lives.
class PerMonitorAware {
 public:
  // The call returns the context it replaced, or null on failure; then nothing was changed and the
  // destructor has nothing to restore.
  PerMonitorAware() : previous_(SetThreadDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2)) {}
  ~PerMonitorAware() {
    if (previous_ != nullptr) SetThreadDpiAwarenessContext(previous_);
  }
  PerMonitorAware(const PerMonitorAware&) = delete;
  PerMonitorAware& operator=(const PerMonitorAware&) = delete;

 private:
  DPI_AWARENESS_CONTEXT previous_;
};

// The DC of the whole screen is borrowed from the system, so it is released and not deleted,
// unlike the MemoryDc below.
struct ScreenDc {
  HDC dc{GetDC(nullptr)};
  ~ScreenDc() {
    if (dc != nullptr) ReleaseDC(nullptr, dc);
  }
};

struct MemoryDc {
  HDC dc;
  explicit MemoryDc(HDC compatible) : dc(CreateCompatibleDC(compatible)) {}
  ~MemoryDc() {
    if (dc != nullptr) DeleteDC(dc);
  }
};

// GDI does not delete a bitmap that is still selected into a DC, so whoever selects it has to put
// the old object back first.
struct Bitmap {
  HBITMAP bitmap{nullptr};
  ~Bitmap() {
    if (bitmap != nullptr) DeleteObject(bitmap);
  }
};

// `context` is the vector that displays() passes in. The callback returns TRUE even for a monitor
// it cannot read: that one is skipped, while FALSE would end the enumeration for the rest.
BOOL CALLBACK collect_monitor(HMONITOR monitor, HDC, LPRECT, LPARAM context) {
  auto& found = *reinterpret_cast<std::vector<ScreenDisplay>*>(context);
  MONITORINFO info{};
  info.cbSize = sizeof(info);
  if (!GetMonitorInfoW(monitor, &info)) return TRUE;
  UINT dpi_x = USER_DEFAULT_SCREEN_DPI;
  UINT dpi_y = USER_DEFAULT_SCREEN_DPI;
  // Falling back to the default DPI gives a scale of 1 and keeps zero out of the divisions below.
  if (FAILED(GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &dpi_x, &dpi_y)) || dpi_x == 0) {
    dpi_x = USER_DEFAULT_SCREEN_DPI;
  }
  const double scale = static_cast<double>(dpi_x) / USER_DEFAULT_SCREEN_DPI;
  const RECT& r = info.rcMonitor;
  // Position and size are stored divided by the scale: at 144 DPI the scale is 1.5 and 2880 x 1800
  // pixels become 1920 x 1200. grab() multiplies by the same scale to get back to pixels.
  found.push_back(ScreenDisplay{r.left / scale, r.top / scale, (r.right - r.left) / scale,
                              (r.bottom - r.top) / scale, scale});
  // The primary monitor first.
  if ((info.dwFlags & MONITORINFOF_PRIMARY) != 0) std::rotate(found.begin(), found.end() - 1, found.end());
  return TRUE;
}

class GdiScreenSource final : public ScreenSource {
 public:
  Result<std::vector<ScreenDisplay>> displays() override {
    const PerMonitorAware aware;
    std::vector<ScreenDisplay> found;
    if (!EnumDisplayMonitors(nullptr, nullptr, collect_monitor, reinterpret_cast<LPARAM>(&found))) {
      return fail(windows::win32_error_text(GetLastError()));
    }
    return found;
  }

  // Copies the display's part of the screen into a 32-bit bitmap whose memory can be read
  // directly, then reorders it into RGBA. The GDI objects last for this call only.
  Result<RgbaImage> grab(const ScreenDisplay& display) override {
    const PerMonitorAware aware;
    const double scale = display.scale_factor;
    // Rounding undoes the small error of dividing and multiplying again: 2879.9999 becomes 2880,
    // where a plain cast would lose a pixel.
    const int left = static_cast<int>(std::lround(display.x * scale));
    const int top = static_cast<int>(std::lround(display.y * scale));
    const long width = std::lround(display.width * scale);
    const long height = std::lround(display.height * scale);
    // Negative sizes are raised to 0 first, since converting them to unsigned would make them
    // huge. The check below then refuses them by their original values.
    const auto bytes = rgba_byte_count(static_cast<std::uint64_t>(std::max(width, 0L)),
                                       static_cast<std::uint64_t>(std::max(height, 0L)));
    if (width <= 0 || height <= 0 || !bytes) return fail("Invalid screenshot dimensions");

    const ScreenDc screen;
    if (screen.dc == nullptr) return fail("Cannot read the screen");
    const MemoryDc memory(screen.dc);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // rows from the top
    info.bmiHeader.biPlanes = 1;
    // Four bytes per pixel leave no padding at the end of a row, so the loop below can run through
    // the bitmap as one block.
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    Bitmap section;
    section.bitmap = CreateDIBSection(screen.dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (memory.dc == nullptr || section.bitmap == nullptr || bits == nullptr) {
      return fail(windows::win32_error_text(GetLastError()));
    }
    HGDIOBJ previous = SelectObject(memory.dc, section.bitmap);
    // CAPTUREBLT takes layered windows too, as the user sees them.
    const BOOL copied =
        BitBlt(memory.dc, 0, 0, static_cast<int>(width), static_cast<int>(height), screen.dc, left, top,
               SRCCOPY | CAPTUREBLT);
    // Saved at once, because the GDI calls that follow may overwrite it.
    const DWORD error = GetLastError();
    // GDI may batch drawing calls. The flush completes the copy before the pixels are read through
    // `bits`.
    GdiFlush();
    // Takes the bitmap out of the DC so that its destructor can delete it.
    SelectObject(memory.dc, previous);
    if (!copied) return fail(windows::win32_error_text(error));

    RgbaImage out{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
                  std::vector<std::uint8_t>(*bytes)};
    const auto* from = static_cast<const std::uint8_t*>(bits);
    // GDI stores blue, green, red and an unused byte: 10, 20, 30, 0 becomes 30, 20, 10, 255.
    // Setting alpha to 255 makes every pixel opaque.
    for (std::size_t i = 0; i < *bytes; i += 4) {
      out.pixels[i] = from[i + 2];
      out.pixels[i + 1] = from[i + 1];
      out.pixels[i + 2] = from[i];
      out.pixels[i + 3] = 255;
    }
    return out;
  }

  // Waits for the desktop compositor to present outstanding updates, so a grab made afterwards can
  // see them. The result is dropped because the interface has no way to report it.
  void flush() override { (void)DwmFlush(); }
};

}  // namespace

// Creating the source touches no screen, so problems with the display first show up in displays()
// or grab().
Result<std::unique_ptr<ScreenSource>> make_screen_source() {
  return std::unique_ptr<ScreenSource>(std::make_unique<GdiScreenSource>());
}

}  // namespace velutrin::platform
