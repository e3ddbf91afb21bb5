// Text recognition on Linux with Tesseract. The recognition language is
// chosen by the same rule as on Windows over the installed language models;
// the others installed are added after it, since one screenshot often mixes
// Russian and English. Whether recognition is supported is read from the
// model files present, without loading them (a load takes a second, many on
// a busy machine, and the screenshot editor asks at every start). The models
// load when text is first recognised and stay loaded; recognitions take
// their turns on them.
#include <leptonica/allheaders.h>
#include <omp.h>
#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>
#include <tesseract/version.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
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

bool is_folder(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::is_directory(path, error);
}

// The folder of the language models, handed to Tesseract explicitly so the
// support answer and the recognition read the same one: TESSDATA_PREFIX when
// it names a folder (Tesseract's own first choice), else the folder the
// distributions install the models to.
std::optional<std::filesystem::path> model_folder() {
  if (const char* prefix = std::getenv("TESSDATA_PREFIX"); prefix != nullptr && is_folder(prefix)) return prefix;
  const std::filesystem::path versioned =
      std::filesystem::path("/usr/share/tesseract-ocr") / std::to_string(TESSERACT_MAJOR_VERSION) / "tessdata";
  for (const std::filesystem::path& folder : {versioned, std::filesystem::path("/usr/share/tesseract-ocr/tessdata"),
                                              std::filesystem::path("/usr/share/tessdata"),
                                              std::filesystem::path("/usr/local/share/tessdata")}) {
    if (is_folder(folder)) return folder;
  }
  return std::nullopt;
}

// The installed models this program knows, in the order of the language rule
// (the first is the recognition language, the others are added to it).
struct InstalledModels {
  std::filesystem::path folder;
  std::vector<std::string> models;
  std::vector<std::string> tags;
  // Positions into models/tags, in the order they are tried.
  std::vector<std::size_t> attempts;
};

Result<InstalledModels> installed_models() {
  const auto folder = model_folder();
  if (!folder) return fail(std::string(ocr_unavailable_text));
  std::vector<std::string> names;
  std::error_code error;
  for (std::filesystem::directory_iterator entry(*folder, error), end; !error && entry != end; entry.increment(error)) {
    if (entry->path().extension() == ".traineddata") names.push_back(entry->path().stem().string());
  }
  std::sort(names.begin(), names.end());
  InstalledModels installed{*folder, {}, {}, {}};
  for (const auto& name : names) {
    if (const auto found = model_tags().find(name); found != model_tags().end()) {
      installed.models.push_back(name);
      installed.tags.push_back(found->second);
    }
  }
  if (installed.models.empty()) return fail(std::string(ocr_unavailable_text));
  installed.attempts = ocr_language_attempts(installed.tags);
  return installed;
}

// "rus+eng": the chosen model first, the other installed ones after it.
std::string model_list(const InstalledModels& installed, std::size_t first) {
  std::string languages = installed.models[first];
  for (const auto& model : installed.models) {
    if (model != installed.models[first]) languages += "+" + model;
  }
  return languages;
}

struct Loaded {
  Tesseract api;
  std::string language;
};

// Tesseract asks for four OpenMP workers at every step of a line, and they
// wait for each other there; with the cores busy, each wait lasts until all
// four are scheduled again, and one line took a minute. A cancel is seen
// only between lines, so a quit waited as long. On this thread alone a line
// takes a fraction of a second, busy cores or not: no parallel region it
// enters gets more than the one thread (the setting holds for the thread
// that calls it, and Tesseract reads on the caller's thread).
void read_on_this_thread_alone() { omp_set_max_active_levels(0); }

// Tesseract's question between the words it reads: stop when cancelled.
bool recognition_cancelled(void* cancelled, int /*words*/) {
  return static_cast<const std::atomic<bool>*>(cancelled)->load();
}

class TesseractOcrEngine final : public OcrEngine {
 public:
  OcrSupport support() override {
    const auto installed = installed_models();
    if (!installed) return OcrSupport{false, std::nullopt, installed.error()};
    return OcrSupport{true, installed->tags[installed->attempts.front()], std::nullopt};
  }

  Result<OcrResult> recognize(std::span<const std::uint8_t> encoded_image) override {
    const std::lock_guard lock(mutex_);
    read_on_this_thread_alone();
    if (!loaded_) {
      auto made = load();
      if (!made) return fail(made.error());
      loaded_ = std::move(*made);
    }
    if (cancelled_) return fail(std::string(ocr_cancelled_text));
    const std::unique_ptr<Pix, PixDeleter> image(pixReadMem(encoded_image.data(), encoded_image.size()));
    if (!image) return fail("the image cannot be decoded");
    tesseract::TessBaseAPI& api = *loaded_->api;
    api.SetImage(image.get());
    tesseract::ETEXT_DESC monitor;
    monitor.cancel = recognition_cancelled;
    monitor.cancel_this = &cancelled_;
    const int recognized = api.Recognize(&monitor);
    auto result = recognized == 0 ? Result<OcrResult>(read_result(api, loaded_->language))
                                  : Result<OcrResult>(fail(cancelled_ ? std::string(ocr_cancelled_text)
                                                                      : std::string("text recognition failed")));
    // The image and what was read of it go; the models stay.
    api.Clear();
    return result;
  }

  void cancel_all() override { cancelled_ = true; }

 private:
  // Loads the models by the language rule: the first choice whose models
  // load. A load cannot be interrupted; a cancel is seen before each.
  Result<Loaded> load() {
    auto installed = installed_models();
    if (!installed) return fail(installed.error());
    std::vector<bool> tried(installed->models.size(), false);
    for (const std::size_t first : installed->attempts) {
      if (tried[first]) continue;
      tried[first] = true;
      if (cancelled_) return fail(std::string(ocr_cancelled_text));
      Tesseract api(new tesseract::TessBaseAPI());  // NOLINT: released by its deleter
      if (api->Init(installed->folder.c_str(), model_list(*installed, first).c_str()) == 0) {
        return Loaded{std::move(api), installed->tags[first]};
      }
    }
    return fail(std::string(ocr_unavailable_text));
  }

  static OcrResult read_result(tesseract::TessBaseAPI& api, const std::string& language) {
    OcrResult out;
    out.language = language;
    const std::unique_ptr<tesseract::ResultIterator> words(api.GetIterator());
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

  // One recognition at a time reads with the loaded models.
  std::mutex mutex_;
  std::optional<Loaded> loaded_;
  std::atomic<bool> cancelled_{false};
};

}  // namespace

std::unique_ptr<OcrEngine> make_system_ocr_engine() { return std::make_unique<TesseractOcrEngine>(); }

}  // namespace velutrin::platform
