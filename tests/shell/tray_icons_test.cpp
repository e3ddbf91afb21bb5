// The tray menu's pictures as the build drew them: all there, decodable, in
// the frame's colours, each its own drawing, and attached to the right
// entries of the menu.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

#include "config/defaults.h"
#include "shell/tray_icons.h"
#include "shell/tray_menu.h"

namespace velutrin::shell {
namespace {

struct Pixel {
  int red, green, blue, alpha;
};

Pixel at(const platform::TrayImage& image, std::uint32_t x, std::uint32_t y) {
  const auto* p = &image.rgba[(std::size_t{y} * image.width + x) * 4];
  return {p[0], p[1], p[2], p[3]};
}

bool near(const Pixel& pixel, int red, int green, int blue, int tolerance) {
  return std::abs(pixel.red - red) <= tolerance && std::abs(pixel.green - green) <= tolerance &&
         std::abs(pixel.blue - blue) <= tolerance;
}

TEST(TrayIcons, EveryIconDecodesToTheFramedPicture) {
  std::set<std::vector<std::uint8_t>> distinct;
  for (std::size_t i = 0; i < tray_icon_count; ++i) {
    SCOPED_TRACE("icon " + std::to_string(i));
    const auto icon = render_tray_icon(i);
    ASSERT_TRUE(icon) << icon.error();
    ASSERT_EQ(icon->width, tray_icon_side);
    ASSERT_EQ(icon->height, tray_icon_side);
    // Outside the rounded square: nothing drawn.
    EXPECT_EQ(at(*icon, 0, 0).alpha, 0);
    EXPECT_EQ(at(*icon, 27, 27).alpha, 0);
    // The frame's border runs through x = 1.5 at mid-height, opaque green.
    const auto border = at(*icon, 1, 14);
    EXPECT_TRUE(near(border, 0x00, 0xb9, 0x8b, 24)) << border.red << "," << border.green << "," << border.blue;
    EXPECT_GT(border.alpha, 100);
    // The drawing's strokes are there: some pixels in the stroke green.
    // Inside the frame: the opaque pale mint fill, and the drawing's strokes
    // in their darker green.
    int stroke = 0;
    int fill = 0;
    for (std::uint32_t y = 4; y < 24; ++y) {
      for (std::uint32_t x = 4; x < 24; ++x) {
        const auto pixel = at(*icon, x, y);
        EXPECT_EQ(pixel.alpha, 255) << x << "," << y;
        stroke += near(pixel, 0x00, 0x8f, 0x72, 12) ? 1 : 0;
        fill += near(pixel, 0xec, 0xff, 0xf8, 6) ? 1 : 0;
      }
    }
    EXPECT_GT(stroke, 20);
    EXPECT_GT(fill, 50);
    distinct.insert(icon->rgba);
  }
  EXPECT_EQ(distinct.size(), tray_icon_count) << "two entries share one picture";
  EXPECT_FALSE(render_tray_icon(tray_icon_count));
}

TEST(TrayIcons, MenuEntriesCarryTheirPictures) {
  const auto menu = build_tray_menu(config::default_app_config("en"));
  ASSERT_EQ(menu.icons.size(), tray_icon_count);
  for (std::size_t i = 0; i < tray_icon_count; ++i) EXPECT_EQ(menu.icons[i], *render_tray_icon(i)) << i;
  const std::vector<std::pair<std::string, std::size_t>> expected{
      {"work", 0}, {"history", 1}, {"voice_input", 2}, {"text_correction", 3},
      {"screenshot", 4}, {"settings", 5}, {"website", 6}, {"quit", 7}};
  for (const auto& [id, index] : expected) {
    const auto found = std::find_if(menu.items.begin(), menu.items.end(), [&](const auto& item) { return item.id == id; });
    ASSERT_NE(found, menu.items.end()) << id;
    EXPECT_EQ(found->icon, index) << id;
  }
}

}  // namespace
}  // namespace velutrin::shell
