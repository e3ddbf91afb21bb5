// The Linux engine reads a rendered line of text back, with its words in
// order and boxes that hold them, and reports which language it chose;
// whether it can is told without loading a model.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/ocr.h"
#include "temp_folder/temp_folder.h"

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

// Points Tesseract's model folder at a folder of the test's own while it lives.
class ModelFolder {
 public:
  explicit ModelFolder(const std::vector<std::string>& files) {
    for (const auto& name : files) std::ofstream(folder_.path() / name) << "not a language model";
    const char* before = std::getenv("TESSDATA_PREFIX");
    if (before != nullptr) before_ = before;
    ::setenv("TESSDATA_PREFIX", folder_.path().c_str(), 1);
  }
  ~ModelFolder() {
    if (before_) ::setenv("TESSDATA_PREFIX", before_->c_str(), 1);
    else ::unsetenv("TESSDATA_PREFIX");
  }
  ModelFolder(const ModelFolder&) = delete;
  ModelFolder& operator=(const ModelFolder&) = delete;

 private:
  test_support::TempFolder folder_;
  std::optional<std::string> before_;
};

// The screenshot editor asks at every start, and loading the models takes
// seconds on a busy machine: the answer comes from the model files present,
// none of which is read (these could not be loaded at all). The models load
// at the first recognition, which is where unusable ones show.
TEST(TesseractOcr, SupportIsReadFromTheModelsPresentWithoutLoadingThem) {
  {
    const ModelFolder models({"eng.traineddata", "rus.traineddata", "osd.traineddata"});
    const auto engine = make_system_ocr_engine();
    const OcrSupport support = engine->support();
    EXPECT_TRUE(support.supported) << support.reason.value_or("");
    EXPECT_EQ(support.language, "ru");
    EXPECT_EQ(support.reason, std::nullopt);
    const auto result = engine->recognize(rendered_png("Hello"));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), ocr_unavailable_text);
  }
  {
    const ModelFolder models({"eng.traineddata"});
    EXPECT_EQ(make_system_ocr_engine()->support().language, "en");
  }
  {
    const ModelFolder models({"osd.traineddata"});
    const OcrSupport support = make_system_ocr_engine()->support();
    EXPECT_FALSE(support.supported);
    EXPECT_EQ(support.language, std::nullopt);
    EXPECT_EQ(support.reason, ocr_unavailable_text);
  }
}

// The quit cancels recognition: one asked for afterwards loads nothing and fails at once.
TEST(TesseractOcr, ACancelledEngineRecognisesNothing) {
  const auto engine = make_system_ocr_engine();
  engine->cancel_all();
  const auto result = engine->recognize(rendered_png("Hello"));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), ocr_cancelled_text);
}

TEST(TesseractOcr, BytesThatAreNoImageFail) {
  const std::vector<std::uint8_t> not_an_image{'n', 'o', 't', ' ', 'p', 'n', 'g'};
  EXPECT_FALSE(make_system_ocr_engine()->recognize(not_an_image));
}

}  // namespace
}  // namespace velutrin::platform
