// Text recognition for the screenshot editor: the page sends the image as
// base64 PNG and receives the words, lines and their rectangles in the
// image's pixels. The engine is the system's (platform/ocr.h).
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "platform/ocr.h"

namespace velutrin::screenshot {

// {"supported","language","reason"}, null where absent.
[[nodiscard]] std::string ocr_support_json(const platform::OcrSupport& support);
// {"text","language","lines":[{"text","bounds","words":[{"text","bounds"}]}]};
// a coordinate that is not finite is written as null, and a line none of
// whose words has a finite box gets null bounds.
[[nodiscard]] std::string ocr_result_json(const platform::OcrResult& result);

class TextRecognition {
 public:
  TextRecognition(platform::OcrEngine& engine, std::function<void(std::string_view event)> track_event)
      : engine_(engine), track_event_(std::move(track_event)) {}

  [[nodiscard]] std::string support_json() { return ocr_support_json(engine_.support()); }
  // Strict base64 of a PNG (no data-URL prefix), at most 64 MiB of text and
  // within the pixel budget; records "ocr_success" or "ocr_failed".
  [[nodiscard]] Result<std::string> recognize_png_base64(std::string_view text);

 private:
  Result<std::string> recognize(std::string_view text);

  platform::OcrEngine& engine_;
  std::function<void(std::string_view)> track_event_;
};

}  // namespace velutrin::screenshot
