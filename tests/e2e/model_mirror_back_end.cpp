#include "tests/e2e/model_mirror_back_end.h"

#include <condition_variable>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "common/build_settings.h"
#include "fake_peer/fake_peer.h"
#include "temp_folder/temp_folder.h"
#include "tests/model_download/zip_fixture.h"
#include "voice_dictation/model_files.h"

namespace velutrin::testing {
namespace {

namespace fs = std::filesystem;
using commands::Answer;
using commands::ArgType;
using commands::Args;
using commands::CallContext;
using commands::Json;
using commands::Route;

// Where the program fetches the archive from, on the mirror's host.
constexpr std::string_view kArchivePath = "/files/velutrin-model-v3.zip";
// Incompressible filler beside the model files: a download of a few
// kilobytes would be over before the page drew a bar.
constexpr std::size_t kPaddingBytes = std::size_t{3} << 20;

enum class MirrorMode { archive, missing, cut, held };

std::optional<MirrorMode> mode_named(std::string_view name) {
  if (name == "archive") return MirrorMode::archive;
  if (name == "missing") return MirrorMode::missing;
  if (name == "cut") return MirrorMode::cut;
  if (name == "held") return MirrorMode::held;
  return std::nullopt;
}

std::string padding() {
  std::mt19937 random(20261217);
  std::string bytes(kPaddingBytes, '\0');
  for (char& byte : bytes) byte = static_cast<char>(random() & 0xffU);
  return bytes;
}

Result<std::string> build_archive(const fs::path& speech_model, const fs::path& scratch) {
  const std::string folder = "velutrin-model-v3/";
  std::vector<ZipEntry> entries{{folder, {}, std::nullopt}};
  for (const auto name : voice_dictation::kVoiceModelFiles) {
    std::string content = read_file(speech_model / std::string(name));
    if (content.empty()) return fail("the test model has no " + std::string(name) + " in " + speech_model.string());
    entries.push_back({folder + std::string(name), std::move(content), std::nullopt});
  }
  entries.push_back({folder + "padding.bin", padding(), std::nullopt});
  const fs::path archive = scratch / "model.zip";
  if (!write_zip(archive, entries)) return fail("libzip could not write the model archive");
  return read_file(archive);
}

}  // namespace

struct ModelMirrorBackEnd::Parts {
  Parts(std::string archive_in, fs::path runtime_in, std::unique_ptr<FakePeer> peer_in,
        std::unique_ptr<platform::HttpClient> http_in)
      : archive(std::move(archive_in)),
        runtime_folder(std::move(runtime_in)),
        peer(std::move(peer_in)),
        http(std::move(http_in)) {}

  const std::string archive;
  const fs::path runtime_folder;
  std::mutex mutex;
  std::condition_variable changed;
  MirrorMode mode{MirrorMode::archive};
  bool stopping{false};
  std::unique_ptr<FakePeer> peer;
  std::unique_ptr<platform::HttpClient> http;

  [[nodiscard]] FakeAnswer head() {
    const std::lock_guard lock(mutex);
    if (mode == MirrorMode::missing) return FakeAnswer::json(404, R"({"error":"not found"})");
    FakeAnswer answer;
    answer.body = std::string(archive.size(), 'z');
    answer.content_type = "application/zip";
    return answer;
  }

  [[nodiscard]] FakeAnswer get(const FakeRequest& request) {
    MirrorMode now = MirrorMode::archive;
    {
      std::unique_lock lock(mutex);
      changed.wait(lock, [this] { return mode != MirrorMode::held || stopping; });
      now = mode;
    }
    if (now == MirrorMode::missing) return FakeAnswer::json(404, R"({"error":"not found"})");
    if (now == MirrorMode::cut && !request.header("Range")) {
      // Says the whole size, sends two fifths, and hangs up.
      FakeAnswer answer;
      answer.content_type = "application/zip";
      answer.declared_length = archive.size();
      answer.body = archive.substr(0, archive.size() * 2 / 5);
      return answer;
    }
    return FakeAnswer::resource(archive, "application/zip");
  }

  void set_mode(MirrorMode next) {
    {
      const std::lock_guard lock(mutex);
      mode = next;
    }
    changed.notify_all();
  }
};

ModelMirrorBackEnd::ModelMirrorBackEnd(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {}

ModelMirrorBackEnd::~ModelMirrorBackEnd() {
  // A held answer lets go, so the peer's threads can end.
  {
    const std::lock_guard lock(parts_->mutex);
    parts_->stopping = true;
  }
  parts_->changed.notify_all();
}

Result<std::unique_ptr<ModelMirrorBackEnd>> ModelMirrorBackEnd::start(const fs::path& speech_model,
                                                                      const fs::path& runtime_folder) {
  const test_support::TempFolder scratch;
  auto archive = build_archive(speech_model, scratch.path());
  if (!archive) return fail(archive.error());
  auto peer = FakePeer::start(FakePeer::Scheme::https);
  if (!peer) return fail("the fake model mirror did not start");
  // As the program's own model client: no total limit per request.
  platform::HttpClientOptions options;
  options.test_routing = peer->routing_for({std::string(build::model_download_host)});
  auto http = platform::make_http_client(std::move(options));
  if (!http) return fail(http.error());
  auto parts = std::make_unique<Parts>(std::move(*archive), runtime_folder, std::move(peer), std::move(*http));
  Parts& mirror = *parts;
  mirror.peer->on("HEAD", std::string(kArchivePath), [&mirror](const FakeRequest&) { return mirror.head(); });
  mirror.peer->on("GET", std::string(kArchivePath), [&mirror](const FakeRequest& request) { return mirror.get(request); });
  return std::unique_ptr<ModelMirrorBackEnd>(new ModelMirrorBackEnd(std::move(parts)));
}

platform::HttpClient& ModelMirrorBackEnd::http() { return *parts_->http; }

Status ModelMirrorBackEnd::add_commands(commands::Dispatcher& dispatcher) {
  Parts& mirror = *parts_;
  std::vector<commands::CommandEntry> entries;
  entries.push_back({"e2e_mirror_answer", Route::sync, {{"mode", ArgType::text}},
                     [&mirror](const Args& args, const CallContext&) -> Result<Answer> {
                       const auto mode = mode_named(args.text("mode"));
                       if (!mode) return fail("no mirror mode " + args.text("mode"));
                       mirror.set_mode(*mode);
                       return commands::json_null();
                     },
                     {}});
  // A held answer goes out: the whole archive, or the rest of it.
  entries.push_back({"e2e_mirror_release", Route::sync, {},
                     [&mirror](const Args&, const CallContext&) -> Result<Answer> {
                       mirror.set_mode(MirrorMode::archive);
                       return commands::json_null();
                     },
                     {}});
  // The model files installed, the partial archive kept, and how many
  // archive requests the mirror saw and whether the last one was ranged.
  entries.push_back({"e2e_model_files", Route::sync, {},
                     [&mirror](const Args&, const CallContext&) -> Result<Answer> {
                       Json installed = Json::array();
                       const fs::path model = voice_dictation::voice_model_dir(mirror.runtime_folder);
                       for (const auto name : voice_dictation::kVoiceModelFiles) {
                         if (fs::is_regular_file(model / std::string(name))) installed.push_back(std::string(name));
                       }
                       std::error_code error;
                       const auto partial = fs::file_size(voice_dictation::partial_download_path(mirror.runtime_folder), error);
                       Json ranges = Json::array();
                       for (const auto& request : mirror.peer->requests()) {
                         if (request.method == "GET") ranges.push_back(request.header("Range").value_or(""));
                       }
                       return commands::json_value(Json{{"installed", std::move(installed)},
                                                        {"partialBytes", error ? 0 : partial},
                                                        {"archiveBytes", mirror.archive.size()},
                                                        {"getRanges", std::move(ranges)}});
                     },
                     {}});
  for (auto& entry : entries) {
    if (auto added = dispatcher.add(std::move(entry)); !added) return added;
  }
  return ok();
}

}  // namespace velutrin::testing
