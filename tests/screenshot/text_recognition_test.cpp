// Text recognition as the editor asks for it, on the system's engine: a
// rendered English and Russian text comes back as lines of words with boxes
// in the image's pixels.
#include "screenshot/text_recognition.h"

#include <gtest/gtest.h>

#include "commands/arguments.h"
#include "common/base64.h"
#include "rendered_text/rendered_text.h"

namespace velutrin::screenshot {
namespace {

// The right and bottom limits for the word boxes, read from the default page at compile time, so a
// change to that page moves the limits with it.
constexpr int image_width = test_support::TextPage{}.width;
constexpr int image_height = test_support::TextPage{}.height;

TEST(TextRecognitionOnTheSystemEngine, EnglishAndRussianLinesComeBackWithBoxesInImagePixels) {
  const auto engine = platform::make_system_ocr_engine();
  std::vector<std::string> events;
  TextRecognition recognition(*engine, [&events](std::string_view event) { events.emplace_back(event); });
  const auto json = recognition.recognize_png_base64(encode_base64(test_support::rendered_text_png({"Hello world", "Привет мир"})));
  ASSERT_TRUE(json) << json.error();
  const auto result = commands::Json::parse(*json);
  EXPECT_EQ(result["text"], "Hello world\nПривет мир");
  ASSERT_EQ(result["lines"].size(), 2U);
  for (const auto& line : result["lines"]) {
    SCOPED_TRACE(line.dump());
    // Starts again at 0 for each line, so the first word must not begin left of the image. After
    // that it holds the right edge of the last word: one at x 10 with width 40 makes 50 the least
    // x for the next.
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
  // Lines must come back top to bottom: the first starts above row 80 and the second below row
  // 100, so swapped lines fail both checks.
  EXPECT_LT(result["lines"][0]["bounds"]["y"].get<double>(), 80);
  EXPECT_GT(result["lines"][1]["bounds"]["y"].get<double>(), 100);
  EXPECT_FALSE(result["language"].is_null());
  // Comparing the whole list also proves that one call reports one event and no more.
  EXPECT_EQ(events, std::vector<std::string>{"ocr_success"});
}

TEST(TextRecognitionOnTheSystemEngine, ABlankImageHasNoLines) {
  const auto engine = platform::make_system_ocr_engine();
  TextRecognition recognition(*engine, [](std::string_view) {});
  const auto json = recognition.recognize_png_base64(encode_base64(test_support::rendered_text_png({})));
  ASSERT_TRUE(json) << json.error();
  const auto result = commands::Json::parse(*json);
  EXPECT_EQ(result["text"], "");
  EXPECT_TRUE(result["lines"].empty());
  // The language is expected even with no text, so it must not depend on words having been found.
  EXPECT_FALSE(result["language"].is_null());
}

}  // namespace
}  // namespace velutrin::screenshot
