#include "screenshot/text_recognition.h"

#include <cmath>

#include "commands/arguments.h"
#include "common/base64.h"
#include "platform/png_codec.h"
#include "screenshot/screenshot_files.h"
#include "statistics/event_names.h"

namespace velutrin::screenshot {
namespace {

using commands::Json;

Json number_or_null(float value) { return std::isfinite(value) ? Json(value) : Json(nullptr); }

Json rect_json(const platform::OcrRect& rect) {
  return Json{{"x", number_or_null(rect.x)},
              {"y", number_or_null(rect.y)},
              {"width", number_or_null(rect.width)},
              {"height", number_or_null(rect.height)}};
}

bool finite(const platform::OcrRect& rect) {
  return std::isfinite(rect.x) && std::isfinite(rect.y) && std::isfinite(rect.width) && std::isfinite(rect.height);
}

Json text_or_null(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

constexpr std::string_view png_signature = "\x89PNG\r\n\x1a\n";

// The size a PNG declares in its header, checked before the engine reads
// it: a few bytes can claim billions of pixels.
Status check_png_header(std::string_view bytes) {
  if (bytes.size() < 24 || bytes.substr(0, 8) != png_signature || bytes.substr(12, 4) != "IHDR") {
    return fail("The image is not a PNG");
  }
  const auto be32 = [&](std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) value = (value << 8U) | static_cast<std::uint8_t>(bytes[at + i]);
    return value;
  };
  if (!platform::rgba_byte_count(be32(16), be32(20))) return fail("The image is too large");
  return ok();
}

}  // namespace

std::string ocr_support_json(const platform::OcrSupport& support) {
  return Json{{"supported", support.supported},
              {"language", text_or_null(support.language)},
              {"reason", text_or_null(support.reason)}}
      .dump();
}

std::string ocr_result_json(const platform::OcrResult& result) {
  Json lines = Json::array();
  for (const auto& line : result.lines) {
    Json words = Json::array();
    bool any_finite = false;
    for (const auto& word : line.words) {
      any_finite = any_finite || finite(word.bounds);
      words.push_back(Json{{"text", word.text}, {"bounds", rect_json(word.bounds)}});
    }
    const bool has_bounds = line.bounds && any_finite && finite(*line.bounds);
    lines.push_back(Json{{"text", line.text}, {"bounds", has_bounds ? rect_json(*line.bounds) : Json(nullptr)},
                         {"words", std::move(words)}});
  }
  return Json{{"text", result.text}, {"language", text_or_null(result.language)}, {"lines", std::move(lines)}}
      .dump();
}

Result<std::string> TextRecognition::recognize_png_base64(std::string_view text) {
  auto outcome = recognize(text);
  track_event_(outcome ? statistics::events::kOcrSuccess : statistics::events::kOcrFailed);
  return outcome;
}

Result<std::string> TextRecognition::recognize(std::string_view text) {
  if (text.size() > max_page_image_base64_bytes) return fail("The image is too large");
  auto bytes = decode_base64(text);
  if (!bytes) return fail(bytes.error());
  if (auto checked = check_png_header(*bytes); !checked) return fail(checked.error());
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes->data());
  auto result = engine_.recognize(std::span<const std::uint8_t>(data, bytes->size()));
  if (!result) return fail(result.error());
  return ocr_result_json(*result);
}

}  // namespace velutrin::screenshot
