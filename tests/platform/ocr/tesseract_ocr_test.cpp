// The Linux engine reads a rendered line of text back, with its words in
// order and boxes that hold them, and reports which language it chose.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdint>
#include <vector>

#include "platform/ocr.h"

namespace velutrin::platform {
namespace {

// Black text on white, as a PNG.
std::vector<std::uint8_t> rendered_png(const char* text) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 900, 160);
  cairo_t* context = cairo_create(surface);
  cairo_set_source_rgb(context, 1, 1, 1);
  cairo_paint(context);
  cairo_set_source_rgb(context, 0, 0, 0);
  cairo_select_font_face(context, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(context, 56);
  cairo_move_to(context, 40, 100);
  cairo_show_text(context, text);
  cairo_destroy(context);
  std::vector<std::uint8_t> png;
  cairo_surface_write_to_png_stream(
      surface,
      [](void* closure, const unsigned char* data, unsigned int length) {
        auto* out = static_cast<std::vector<std::uint8_t>*>(closure);
        out->insert(out->end(), data, data + length);
        return CAIRO_STATUS_SUCCESS;
      },
      &png);
  cairo_surface_destroy(surface);
  return png;
}

TEST(TesseractOcr, ARenderedLineIsReadBackWithItsWordsAndBoxes) {
  const auto engine = make_system_ocr_engine();
  const OcrSupport support = engine->support();
  ASSERT_TRUE(support.supported) << support.reason.value_or("");
  EXPECT_EQ(support.language, "ru") << "Russian is preferred when both are installed";
  const auto result = engine->recognize(rendered_png("Hello world 42"));
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->language, "ru");
  ASSERT_EQ(result->lines.size(), 1U) << result->text;
  const OcrLine& line = result->lines[0];
  EXPECT_EQ(result->text, line.text);
  EXPECT_EQ(line.text, "Hello world 42");
  ASSERT_EQ(line.words.size(), 3U);
  EXPECT_EQ(line.words[0].text, "Hello");
  EXPECT_EQ(line.words[2].text, "42");
  EXPECT_LT(line.words[0].bounds.x, line.words[1].bounds.x);
  EXPECT_LT(line.words[1].bounds.x, line.words[2].bounds.x);
  ASSERT_TRUE(line.bounds);
  EXPECT_FLOAT_EQ(line.bounds->x, line.words[0].bounds.x);
  EXPECT_FLOAT_EQ(line.bounds->x + line.bounds->width, line.words[2].bounds.x + line.words[2].bounds.width);
  EXPECT_GT(line.bounds->y, 20.0F);
  EXPECT_LT(line.bounds->y + line.bounds->height, 130.0F);
}

TEST(TesseractOcr, BytesThatAreNoImageFail) {
  const std::vector<std::uint8_t> not_an_image{'n', 'o', 't', ' ', 'p', 'n', 'g'};
  EXPECT_FALSE(make_system_ocr_engine()->recognize(not_an_image));
}

}  // namespace
}  // namespace velutrin::platform
