// The geometry of a region capture: the virtual desktop that covers every
// display, the frozen image composed from the displays, and a selection made
// on the overlay mapped to the frozen image's pixels. Sums run in 64 bits and
// are clamped afterwards: a display or selection near the 32-bit limits must
// give a defined answer, never a wrapped one.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "common/result.h"
#include "platform/clipboard.h"
#include "platform/screen_source.h"

namespace velutrin::screenshot {

// Physical pixels of the virtual desktop; the origin is the primary
// display's top-left corner, so x and y may be negative.
struct CaptureRect {
  std::int32_t x{0};
  std::int32_t y{0};
  std::uint32_t width{0};
  std::uint32_t height{0};
  friend bool operator==(const CaptureRect&, const CaptureRect&) = default;
};

// A rectangle of the frozen image, in its pixels.
struct PixelRect {
  std::uint32_t x{0};
  std::uint32_t y{0};
  std::uint32_t width{0};
  std::uint32_t height{0};
  friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// The most pixels a frozen desktop may have: three 8K displays. A grabber
// that reports absurd sizes gets an error, not a multi-gigabyte allocation.
inline constexpr std::uint64_t max_desktop_pixels = 3ULL * 7680ULL * 4320ULL;

// Rounded half away from zero and clamped to the 32-bit range; not a
// number gives 0.
[[nodiscard]] std::int32_t round_position(double value);
// Rounded half away from zero and clamped to 1..4,294,967,295; not a
// number gives 1.
[[nodiscard]] std::uint32_t round_extent(double value);

// The display in physical pixels: left = round(x·scale), width =
// round(width·scale), and so on.
[[nodiscard]] CaptureRect physical_rect(const platform::ScreenDisplay& display);

// The union of every display in physical pixels; "No displays found" for an
// empty list.
[[nodiscard]] Result<CaptureRect> virtual_desktop_bounds(const std::vector<platform::ScreenDisplay>& displays);

using DisplayGrab = std::function<Result<platform::RgbaImage>(const platform::ScreenDisplay&)>;

// A transparent black image of the bounds' size with each display's pixels
// at its place; where displays overlap the later one wins, what falls
// outside the bounds is cut off. A display image with fewer bytes than its
// size needs gives "Invalid screenshot dimensions".
[[nodiscard]] Result<platform::RgbaImage> compose_desktop(const CaptureRect& bounds,
                                                          const std::vector<platform::ScreenDisplay>& displays,
                                                          const DisplayGrab& grab);

// The pixels of the frozen image (width × height) under a selection made in
// desktop coordinates. The frozen image may be larger or smaller than the
// bounds (a display whose scale changed), so the selection is scaled by the
// ratio. "Region is empty" for a zero size; "Selection is outside captured
// desktop" when any part of it lies outside the image, on every side alike,
// so the saved picture never shows content shifted from what was selected.
[[nodiscard]] Result<PixelRect> map_selection_to_capture_pixels(std::uint32_t image_width,
                                                                std::uint32_t image_height,
                                                                const CaptureRect& bounds,
                                                                const CaptureRect& selection);

// A copy of the rectangle, which must lie inside the image.
[[nodiscard]] platform::RgbaImage crop_image(const platform::RgbaImage& image, const PixelRect& rect);

}  // namespace velutrin::screenshot
