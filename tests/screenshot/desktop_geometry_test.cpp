// The virtual desktop's bounds, the frozen image composed from the displays,
// and selections mapped onto the frozen image.
#include "screenshot/desktop_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/sim/sim_screen_source.h"

namespace velutrin::screenshot {
namespace {

using platform::ScreenDisplay;
using platform::sim::SimScreenSource;

constexpr auto i32_max = std::numeric_limits<std::int32_t>::max();
constexpr auto i32_min = std::numeric_limits<std::int32_t>::min();
constexpr auto u32_max = std::numeric_limits<std::uint32_t>::max();

TEST(DesktopBounds, AreTheUnionOfTheDisplaysInPhysicalPixels) {
  struct Case {
    const char* name;
    std::vector<ScreenDisplay> displays;
    CaptureRect expected;
  };
  const double nan = std::nan("");
  const std::vector<Case> cases{
      {"one display", {{0, 0, 1920, 1080, 1.0}}, {0, 0, 1920, 1080}},
      {"a display left of the primary", {{0, 0, 1920, 1080, 1.0}, {-1920, 0, 1920, 1200, 1.0}}, {-1920, 0, 3840, 1200}},
      {"a display above and right", {{0, 0, 1920, 1080, 1.0}, {1920, -300, 1280, 1024, 1.0}}, {0, -300, 3200, 1380}},
      {"scale 1.5", {{0, 0, 1280, 720, 1.5}}, {0, 0, 1920, 1080}},
      {"halves round away from zero", {{0.5, -0.5, 10.5, 3.5, 1.0}}, {1, -1, 11, 4}},
      {"not a number is 0 and 1", {{nan, nan, nan, 5, 1.0}}, {0, 0, 1, 5}},
      {"a zero size is 1", {{10, 20, 0, 0, 1.0}}, {10, 20, 1, 1}},
      {"positions clamp to 32 bits", {{1e12, -1e12, 5, 5, 1.0}}, {i32_max, i32_min, 5, 5}},
      {"sizes clamp", {{0, 0, 1e12, 1e12, 1.0}}, {0, 0, u32_max, u32_max}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto bounds = virtual_desktop_bounds(c.displays);
    ASSERT_TRUE(bounds) << bounds.error();
    EXPECT_EQ(*bounds, c.expected);
  }
  EXPECT_EQ(virtual_desktop_bounds({}).error(), "No displays found");
}

std::array<std::uint8_t, 4> pixel(const platform::RgbaImage& image, std::uint32_t x, std::uint32_t y) {
  const auto at = (std::size_t{y} * image.width + x) * 4;
  return {image.pixels[at], image.pixels[at + 1], image.pixels[at + 2], image.pixels[at + 3]};
}

TEST(ComposeDesktop, PlacesEachDisplayAndLetsTheLaterOneWin) {
  SimScreenSource screen;
  // Left display at -4 (scale 1), primary at 0 (scale 2, 3x2 logical = 6x4
  // physical), and one overlapping the primary's right half; a gap below
  // the left display stays transparent black.
  screen.set_screens({SimScreenSource::filled({-4, 0, 4, 2, 1.0}, 255, 0, 0),
                      SimScreenSource::filled({0, 0, 3, 2, 2.0}, 0, 255, 0),
                      SimScreenSource::filled({4, 1, 2, 2, 1.0}, 0, 0, 255)});
  const auto displays = *screen.displays();
  const auto bounds = *virtual_desktop_bounds(displays);
  ASSERT_EQ(bounds, (CaptureRect{-4, 0, 10, 4}));
  const auto image = compose_desktop(bounds, displays, [&](const auto& d) { return screen.grab(d); });
  ASSERT_TRUE(image) << image.error();
  EXPECT_EQ(image->width, 10U);
  EXPECT_EQ(image->height, 4U);
  EXPECT_EQ(pixel(*image, 0, 0), (std::array<std::uint8_t, 4>{255, 0, 0, 255}));
  EXPECT_EQ(pixel(*image, 3, 1), (std::array<std::uint8_t, 4>{255, 0, 0, 255}));
  EXPECT_EQ(pixel(*image, 0, 3), (std::array<std::uint8_t, 4>{0, 0, 0, 0})) << "a gap stays transparent";
  EXPECT_EQ(pixel(*image, 4, 0), (std::array<std::uint8_t, 4>{0, 255, 0, 255}));
  EXPECT_EQ(pixel(*image, 8, 1), (std::array<std::uint8_t, 4>{0, 0, 255, 255})) << "the later display wins";
  EXPECT_EQ(pixel(*image, 9, 2), (std::array<std::uint8_t, 4>{0, 0, 255, 255}));
  EXPECT_EQ(pixel(*image, 8, 0), (std::array<std::uint8_t, 4>{0, 255, 0, 255}));
}

TEST(ComposeDesktop, ClipsADisplayLargerThanTheBoundsAndRefusesShortImages) {
  SimScreenSource screen;
  screen.set_screens({SimScreenSource::filled({0, 0, 8, 8, 1.0}, 9, 9, 9)});
  const auto displays = *screen.displays();
  const auto clipped = compose_desktop(CaptureRect{0, 0, 4, 3}, displays, [&](const auto& d) { return screen.grab(d); });
  ASSERT_TRUE(clipped) << clipped.error();
  EXPECT_EQ(clipped->pixels.size(), 4U * 3U * 4U);
  EXPECT_EQ(pixel(*clipped, 3, 2), (std::array<std::uint8_t, 4>{9, 9, 9, 255}));

  auto short_screen = SimScreenSource::filled({0, 0, 8, 8, 1.0}, 1, 2, 3);
  short_screen.image.pixels.resize(short_screen.image.pixels.size() - 1);
  screen.set_screens({short_screen});
  EXPECT_EQ(compose_desktop(CaptureRect{0, 0, 8, 8}, *screen.displays(), [&](const auto& d) { return screen.grab(d); })
                .error(),
            "Invalid screenshot dimensions");

  screen.fail_grabs("the screen is locked");
  EXPECT_EQ(compose_desktop(CaptureRect{0, 0, 8, 8}, *screen.displays(), [&](const auto& d) { return screen.grab(d); })
                .error(),
            "the screen is locked");
}

TEST(ComposeDesktop, RefusesADesktopTooLargeToHoldInsteadOfAllocatingIt) {
  const auto result = compose_desktop(CaptureRect{0, 0, u32_max, u32_max}, {},
                                      [](const auto&) -> Result<platform::RgbaImage> { return fail("not called"); });
  ASSERT_FALSE(result);
  EXPECT_NE(result.error().find("too large"), std::string::npos);
}

TEST(MapSelection, ScalesChecksAndRefusesEverySideOutside) {
  struct Case {
    const char* name;
    std::uint32_t image_width, image_height;
    CaptureRect bounds, selection;
    Result<PixelRect> expected;
  };
  const std::string outside = "Selection is outside captured desktop";
  const std::vector<Case> cases{
      {"inside", 1920, 1080, {0, 0, 1920, 1080}, {100, 50, 10, 10}, PixelRect{100, 50, 10, 10}},
      {"negative origin", 3840, 1080, {-1920, 0, 3840, 1080}, {-1920, 0, 200, 100}, PixelRect{0, 0, 200, 100}},
      {"touches the right edge", 100, 100, {0, 0, 100, 100}, {90, 0, 10, 10}, PixelRect{90, 0, 10, 10}},
      {"right edge + 1", 100, 100, {0, 0, 100, 100}, {91, 0, 10, 10}, fail(outside)},
      {"bottom edge + 1", 100, 100, {0, 0, 100, 100}, {0, 91, 10, 10}, fail(outside)},
      {"left of the desktop", 100, 100, {0, 0, 100, 100}, {-1, 0, 10, 10}, fail(outside)},
      {"above the desktop", 100, 100, {0, 0, 100, 100}, {0, -5, 10, 10}, fail(outside)},
      {"dx saturates at the 32-bit minimum", 100, 100, {i32_max, 0, 100, 100}, {i32_min, 0, 10, 10}, fail(outside)},
      {"a larger image: scale 2", 200, 200, {0, 0, 100, 100}, {10, 20, 30, 40}, PixelRect{20, 40, 60, 80}},
      {"a smaller image: scale 0.5 with halves", 50, 50, {0, 0, 100, 100}, {1, 3, 11, 13}, PixelRect{1, 2, 6, 7}},
      {"zero width", 100, 100, {0, 0, 100, 100}, {0, 0, 0, 10}, fail("Region is empty")},
      {"zero height", 100, 100, {0, 0, 100, 100}, {0, 0, 10, 0}, fail("Region is empty")},
      {"a huge selection cannot wrap", 100, 100, {0, 0, 100, 100}, {0, 0, u32_max, u32_max}, fail(outside)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto mapped = map_selection_to_capture_pixels(c.image_width, c.image_height, c.bounds, c.selection);
    EXPECT_EQ(mapped, c.expected) << (mapped ? "" : mapped.error());
  }
}

TEST(CropImage, CopiesExactlyTheRectangle) {
  platform::RgbaImage image{3, 2, {}};
  for (std::uint8_t i = 0; i < 24; ++i) image.pixels.push_back(i);
  const auto cropped = crop_image(image, PixelRect{1, 1, 2, 1});
  EXPECT_EQ(cropped, (platform::RgbaImage{2, 1, {16, 17, 18, 19, 20, 21, 22, 23}}));
}

}  // namespace
}  // namespace velutrin::screenshot
