// Text recognition as the editor asks for it, on the system's engine: a
// rendered English and Russian text comes back as lines of words with boxes
// in the image's pixels.
#include "screenshot/text_recognition.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include "commands/arguments.h"
#include "common/base64.h"

namespace velutrin::screenshot {
namespace {

constexpr int image_width = 900;
constexpr int image_height = 220;

// Black text on white, one line per text, as a PNG.
std::string rendered_png(const std::vector<const char*>& lines) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, image_width, image_height);
  cairo_t* context = cairo_create(surface);
  cairo_set_source_rgb(context, 1, 1, 1);
  cairo_paint(context);
  cairo_set_source_rgb(context, 0, 0, 0);
  cairo_select_font_face(context, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(context, 44);
  double baseline = 80;
  for (const auto* line : lines) {
    cairo_move_to(context, 40, baseline);
    cairo_show_text(context, line);
    baseline += 90;
  }
  cairo_destroy(context);
  std::string png;
  cairo_surface_write_to_png_stream(
      surface,
      [](void* closure, const unsigned char* data, unsigned int length) {
        static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
        return CAIRO_STATUS_SUCCESS;
      },
      &png);
  cairo_surface_destroy(surface);
  return png;
}

TEST(TextRecognitionOnTheSystemEngine, EnglishAndRussianLinesComeBackWithBoxesInImagePixels) {
  const auto engine = platform::make_system_ocr_engine();
  std::vector<std::string> events;
  TextRecognition recognition(*engine, [&events](std::string_view event) { events.emplace_back(event); });
  const auto json = recognition.recognize_png_base64(encode_base64(rendered_png({"Hello world", "Привет мир"})));
  ASSERT_TRUE(json) << json.error();
  const auto result = commands::Json::parse(*json);
  EXPECT_EQ(result["text"], "Hello world\nПривет мир");
  ASSERT_EQ(result["lines"].size(), 2U);
  for (const auto& line : result["lines"]) {
    SCOPED_TRACE(line.dump());
    double previous_right = 0;
    for (const auto& word : line["words"]) {
      const auto& box = word["bounds"];
      const double x = box["x"];
      const double y = box["y"];
      const double width = box["width"];
      const double height = box["height"];
      EXPECT_GE(x, previous_right) << "left to right";
      EXPECT_GT(width, 0);
      EXPECT_GT(height, 0);
      EXPECT_LE(x + width, image_width);
      EXPECT_LE(y + height, image_height);
      previous_right = x + width;
    }
  }
  EXPECT_LT(result["lines"][0]["bounds"]["y"].get<double>(), 80);
  EXPECT_GT(result["lines"][1]["bounds"]["y"].get<double>(), 100);
  EXPECT_FALSE(result["language"].is_null());
  EXPECT_EQ(events, std::vector<std::string>{"ocr_success"});
}

TEST(TextRecognitionOnTheSystemEngine, ABlankImageHasNoLines) {
  const auto engine = platform::make_system_ocr_engine();
  TextRecognition recognition(*engine, [](std::string_view) {});
  const auto json = recognition.recognize_png_base64(encode_base64(rendered_png({})));
  ASSERT_TRUE(json) << json.error();
  const auto result = commands::Json::parse(*json);
  EXPECT_EQ(result["text"], "");
  EXPECT_TRUE(result["lines"].empty());
  EXPECT_FALSE(result["language"].is_null());
}

}  // namespace
}  // namespace velutrin::screenshot
