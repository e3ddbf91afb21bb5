// Text recognition on Linux with Tesseract. The recognition language is
// chosen by the same rule as on Windows over the installed language models;
// the others installed are added after it, since one screenshot often mixes
// Russian and English. Every call has its own Tesseract instance, so calls
// may run on several threads at once.
#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/ocr.h"
#include "platform/ocr_rules.h"

namespace velutrin::platform {
namespace {

// Tesseract's model names and the language tags the records carry.
const std::map<std::string, std::string, std::less<>>& model_tags() {
  static const std::map<std::string, std::string, std::less<>> tags{
      {"eng", "en"}, {"rus", "ru"}, {"deu", "de"}, {"spa", "es"}, {"ukr", "uk"}, {"fra", "fr"}};
  return tags;
}

struct TesseractDeleter {
  void operator()(tesseract::TessBaseAPI* api) const {
    api->End();
    delete api;  // NOLINT: Tesseract hands out its own objects
  }
};
using Tesseract = std::unique_ptr<tesseract::TessBaseAPI, TesseractDeleter>;

struct PixDeleter {
  void operator()(Pix* image) const { pixDestroy(&image); }
};

std::string owned_text(char* text) {
  std::string out = text != nullptr ? text : "";
  delete[] text;  // NOLINT: Tesseract's texts are new[]-allocated
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

struct Chosen {
  Tesseract api;
  std::string language;
};

// The installed models, in the order of the language rule.
Result<Chosen> create_engine() {
  Tesseract probe(new tesseract::TessBaseAPI());  // NOLINT: released by its deleter
  if (probe->Init(nullptr, "eng") != 0) return fail(std::string(ocr_unavailable_text));
  std::vector<std::string> installed;
  probe->GetAvailableLanguagesAsVector(&installed);
  std::vector<std::string> models;
  std::vector<std::string> tags;
  for (const auto& model : installed) {
    if (const auto found = model_tags().find(model); found != model_tags().end()) {
      models.push_back(model);
      tags.push_back(found->second);
    }
  }
  for (const std::size_t first : ocr_language_attempts(tags)) {
    std::string languages = models[first];
    for (const auto& model : models) {
      if (model != models[first]) languages += "+" + model;
    }
    Tesseract api(new tesseract::TessBaseAPI());  // NOLINT: released by its deleter
    if (api->Init(nullptr, languages.c_str()) == 0) return Chosen{std::move(api), tags[first]};
  }
  return fail(std::string(ocr_unavailable_text));
}

class TesseractOcrEngine final : public OcrEngine {
 public:
  OcrSupport support() override {
    auto chosen = create_engine();
    if (!chosen) return OcrSupport{false, std::nullopt, chosen.error()};
    return OcrSupport{true, chosen->language, std::nullopt};
  }

  Result<OcrResult> recognize(std::span<const std::uint8_t> encoded_image) override {
    auto chosen = create_engine();
    if (!chosen) return fail(chosen.error());
    const std::unique_ptr<Pix, PixDeleter> image(pixReadMem(encoded_image.data(), encoded_image.size()));
    if (!image) return fail("the image cannot be decoded");
    chosen->api->SetImage(image.get());
    if (chosen->api->Recognize(nullptr) != 0) return fail("text recognition failed");
    OcrResult out;
    out.language = chosen->language;
    const std::unique_ptr<tesseract::ResultIterator> words(chosen->api->GetIterator());
    if (words && !words->Empty(tesseract::RIL_WORD)) {
      do {
        if (words->IsAtBeginningOf(tesseract::RIL_TEXTLINE) || out.lines.empty()) {
          out.lines.push_back(OcrLine{owned_text(words->GetUTF8Text(tesseract::RIL_TEXTLINE)), std::nullopt, {}});
        }
        int left = 0;
        int top = 0;
        int right = 0;
        int bottom = 0;
        words->BoundingBox(tesseract::RIL_WORD, &left, &top, &right, &bottom);
        out.lines.back().words.push_back(
            OcrWord{owned_text(words->GetUTF8Text(tesseract::RIL_WORD)),
                    OcrRect{static_cast<float>(left), static_cast<float>(top), static_cast<float>(right - left),
                            static_cast<float>(bottom - top)}});
      } while (words->Next(tesseract::RIL_WORD));
    }
    for (auto& line : out.lines) line.bounds = ocr_line_bounds(line.words);
    out.text = join_ocr_lines(out.lines);
    return out;
  }
};

}  // namespace

std::unique_ptr<OcrEngine> make_system_ocr_engine() { return std::make_unique<TesseractOcrEngine>(); }

}  // namespace velutrin::platform
