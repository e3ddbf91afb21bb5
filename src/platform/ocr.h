// Text recognition on an image, on the device: the system's recognition
// engine behind one port. Windows uses its built-in engine
// (Windows.Media.Ocr); the records are what the screenshot editor receives.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace velutrin::platform {

// Pixels of the recognised image, as the engine reports them.
struct OcrRect {
  float x{0};
  float y{0};
  float width{0};
  float height{0};
  friend bool operator==(const OcrRect&, const OcrRect&) = default;
};

struct OcrWord {
  std::string text;
  OcrRect bounds;
};

struct OcrLine {
  std::string text;               // as the engine reports it
  std::optional<OcrRect> bounds;  // around all its words; none without words
  std::vector<OcrWord> words;     // in the engine's order
};

struct OcrResult {
  std::string text;                     // the lines' texts joined with "\n"
  std::optional<std::string> language;  // the engine's language tag ("ru-RU"); none when unreadable
  std::vector<OcrLine> lines;
};

struct OcrSupport {
  bool supported{false};
  std::optional<std::string> language;  // the engine's tag; none when unsupported or unreadable
  std::optional<std::string> reason;    // why not; none when supported
};

// When no recognition language is installed or no engine can be made.
inline constexpr std::string_view ocr_unavailable_text = "Windows OCR is unavailable on this PC";
// A recognition ended by the quit.
inline constexpr std::string_view ocr_cancelled_text = "Text recognition was cancelled";

// Windows chooses the engine afresh at each call, so it follows the user's
// languages and the installed recognisers at once; Linux loads its models at
// the first recognition and keeps them. Calls may run on several threads at
// once; each blocks its thread until the engine has finished.
class OcrEngine {
 public:
  virtual ~OcrEngine() = default;
  // Whether an engine can be made, and for which language; never fails, and
  // loads no recognition model (the editor asks at every start).
  [[nodiscard]] virtual OcrSupport support() = 0;
  // Recognises an encoded image (PNG).
  [[nodiscard]] virtual Result<OcrResult> recognize(std::span<const std::uint8_t> encoded_image) = 0;
  // From any thread, at quit: recognitions under way end at their next step
  // with an error, and later ones fail at once.
  virtual void cancel_all() = 0;
};

// The system's engine.
[[nodiscard]] std::unique_ptr<OcrEngine> make_system_ocr_engine();

}  // namespace velutrin::platform
