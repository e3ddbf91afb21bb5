/*
 * Turns the displays' logical rectangles into physical pixels, composes one frozen image from the
 * grabs of the displays, and cuts a selection out of it. The union of the displays and the place
 * of each one in the image both come from physical_rect, so they agree in their rounding.
 * compose_desktop and map_selection_to_capture_pixels measure from the origin of the bounds and
 * therefore need the same bounds. The mapped rectangle is what crop_image copies. Pixels take four
 * bytes, in rows without padding.
 */
#include "screenshot/desktop_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/png_codec.h"

namespace velutrin::screenshot {
namespace {

constexpr std::int64_t i32_min = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t i32_max = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t u32_max = std::numeric_limits<std::uint32_t>::max();

std::int32_t clamp_i32(std::int64_t value) { return static_cast<std::int32_t>(std::clamp(value, i32_min, i32_max)); }

// std::round rounds halves away from zero; values beyond the 64-bit range
// are clamped before the conversion, which would otherwise be undefined.
std::int64_t round_clamped(double value, std::int64_t low, std::int64_t high) {
  // The value must not be NaN: it would fail both comparisons and reach the cast, so
  // round_position and round_extent test for it first. Infinities end at low or high.
  const double rounded = std::round(value);
  if (rounded <= static_cast<double>(low)) return low;
  if (rounded >= static_cast<double>(high)) return high;
  return static_cast<std::int64_t>(rounded);
}

}  // namespace

std::int32_t round_position(double value) {
  if (std::isnan(value)) return 0;
  return static_cast<std::int32_t>(round_clamped(value, i32_min, i32_max));
}

std::uint32_t round_extent(double value) {
  if (std::isnan(value)) return 1;
  return static_cast<std::uint32_t>(round_clamped(value, 1, u32_max));
}

CaptureRect physical_rect(const platform::ScreenDisplay& display) {
  const double scale = display.scale_factor;
  // Position and size are rounded separately. At scale 1.5 a display at x -1281 with width 1281
  // becomes -1922 and 1922, so its right edge stays at 0.
  return CaptureRect{round_position(display.x * scale), round_position(display.y * scale),
                     round_extent(display.width * scale), round_extent(display.height * scale)};
}

Result<CaptureRect> virtual_desktop_bounds(const std::vector<platform::ScreenDisplay>& displays) {
  if (displays.empty()) return fail("No displays found");
  // The extremes start inverted, so the first display replaces them. Displays at x -1920, width
  // 1920, and x 0, width 2560, give left -1920, right 2560 and width 4480.
  std::int64_t left = i32_max;
  std::int64_t top = i32_max;
  std::int64_t right = i32_min;
  std::int64_t bottom = i32_min;
  for (const auto& display : displays) {
    const auto rect = physical_rect(display);
    left = std::min<std::int64_t>(left, rect.x);
    top = std::min<std::int64_t>(top, rect.y);
    right = std::max<std::int64_t>(right, std::int64_t{rect.x} + rect.width);
    bottom = std::max<std::int64_t>(bottom, std::int64_t{rect.y} + rect.height);
  }
  return CaptureRect{clamp_i32(left), clamp_i32(top), static_cast<std::uint32_t>(std::clamp<std::int64_t>(right - left, 1, u32_max)),
                     static_cast<std::uint32_t>(std::clamp<std::int64_t>(bottom - top, 1, u32_max))};
}

Result<platform::RgbaImage> compose_desktop(const CaptureRect& bounds,
                                            const std::vector<platform::ScreenDisplay>& displays,
                                            const DisplayGrab& grab) {
  const auto bytes = platform::rgba_byte_count(bounds.width, bounds.height, max_desktop_pixels);
  if (!bytes) {
    return fail("Screenshot is too large: " + std::to_string(bounds.width) + " x " + std::to_string(bounds.height));
  }
  platform::RgbaImage desktop;
  for (const auto& display : displays) {
    const auto rect = physical_rect(display);
    auto image = grab(display);
    if (!image) return fail(image.error());
    // The rows are read by the rectangle's width, so the buffer is measured against the rectangle.
    // Surplus bytes are accepted, but they rule out the shortcut below.
    const auto needed = platform::rgba_byte_count(rect.width, rect.height, max_desktop_pixels);
    if (!needed || image->pixels.size() < *needed) return fail("Invalid screenshot dimensions");
    // One display that is the whole desktop (the common case) is the
    // frozen image as it is: no second desktop-sized buffer to fill.
    if (displays.size() == 1 && rect == bounds && image->pixels.size() == *needed) {
      image->width = rect.width;
      image->height = rect.height;
      return std::move(*image);
    }
    if (desktop.pixels.empty()) desktop = {bounds.width, bounds.height, std::vector<std::uint8_t>(*bytes, 0)};
    const auto offset_x = static_cast<std::uint64_t>(std::max<std::int64_t>(0, clamp_i32(std::int64_t{rect.x} - bounds.x)));
    const auto offset_y = static_cast<std::uint64_t>(std::max<std::int64_t>(0, clamp_i32(std::int64_t{rect.y} - bounds.y)));
    // A display wholly past the right or bottom edge adds nothing, and skipping it keeps the
    // unsigned subtractions below from wrapping.
    if (offset_x >= bounds.width || offset_y >= bounds.height) continue;
    const std::uint64_t columns = std::min<std::uint64_t>(rect.width, bounds.width - offset_x);
    const std::uint64_t rows = std::min<std::uint64_t>(rect.height, bounds.height - offset_y);
    for (std::uint64_t row = 0; row < rows; ++row) {
      const auto* from = image->pixels.data() + row * rect.width * 4;
      // With bounds 4480 wide and offsets 1920 and 0, row 0 starts at byte 7680 and row 1 at byte
      // 25600.
      auto* to = desktop.pixels.data() + ((offset_y + row) * bounds.width + offset_x) * 4;
      std::memcpy(to, from, columns * 4);
    }
  }
  if (desktop.pixels.empty()) desktop = {bounds.width, bounds.height, std::vector<std::uint8_t>(*bytes, 0)};
  return desktop;
}

Result<PixelRect> map_selection_to_capture_pixels(std::uint32_t image_width, std::uint32_t image_height,
                                                  const CaptureRect& bounds, const CaptureRect& selection) {
  if (selection.width == 0 || selection.height == 0) return fail("Region is empty");
  // An image 1920 wide for bounds 3840 wide gives 0.5: a selection 101 from the left and 301 wide
  // becomes x 51, width 151. The minimum of 1 avoids dividing by zero.
  const double scale_x = static_cast<double>(image_width) / static_cast<double>(std::max<std::uint32_t>(bounds.width, 1));
  const double scale_y = static_cast<double>(image_height) / static_cast<double>(std::max<std::uint32_t>(bounds.height, 1));
  const std::int64_t dx = clamp_i32(std::int64_t{selection.x} - bounds.x);
  const std::int64_t dy = clamp_i32(std::int64_t{selection.y} - bounds.y);
  const std::string_view outside = "Selection is outside captured desktop";
  if (dx < 0 || dy < 0) return fail(std::string(outside));
  const auto x = static_cast<std::uint64_t>(round_clamped(static_cast<double>(dx) * scale_x, 0, u32_max));
  const auto y = static_cast<std::uint64_t>(round_clamped(static_cast<double>(dy) * scale_y, 0, u32_max));
  // A selection thinner than one image pixel still gets one: width 1 at scale 0.25 rounds to 0 and
  // is raised to 1.
  const auto width = static_cast<std::uint64_t>(round_clamped(selection.width * scale_x, 1, u32_max));
  const auto height = static_cast<std::uint64_t>(round_clamped(selection.height * scale_y, 1, u32_max));
  if (x + width > image_width || y + height > image_height) return fail(std::string(outside));
  return PixelRect{static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y), static_cast<std::uint32_t>(width),
                   static_cast<std::uint32_t>(height)};
}

platform::RgbaImage crop_image(const platform::RgbaImage& image, const PixelRect& rect) {
  platform::RgbaImage cropped{rect.width, rect.height, {}};
  cropped.pixels.resize(std::size_t{rect.width} * rect.height * 4);
  for (std::size_t row = 0; row < rect.height; ++row) {
    // Nothing is checked here. A rectangle that map_selection_to_capture_pixels returned for this
    // image's width and height fits.
    const auto* from = image.pixels.data() + ((rect.y + row) * std::size_t{image.width} + rect.x) * 4;
    std::memcpy(cropped.pixels.data() + row * rect.width * 4, from, std::size_t{rect.width} * 4);
  }
  return cropped;
}

}  // namespace velutrin::screenshot
