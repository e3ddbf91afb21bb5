// The model download end to end against a fake model mirror on loopback TLS:
// the production HTTP client, the real archive unpacking and the real file
// system, with the pages' channel, the events and the dictation's hooks
// recorded.
#include "model_download/model_downloader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "common/build_settings.h"
#include "commands/dispatcher.h"
#include "fake_peer/fake_peer.h"
#include "model_download/model_download_commands.h"
#include "platform/threads.h"
#include "temp_folder/temp_folder.h"
#include "voice_dictation/model_files.h"
#include "zip_fixture.h"

namespace velutrin::model_download {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using testing::FakeAnswer;
using testing::FakePeer;
using testing::FakeRequest;
using testing::model_entries;
using testing::read_file;
using testing::write_file;

constexpr const char* kPath = "/files/velutrin-model-v3.zip";

class ModelDownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    peer = FakePeer::start(FakePeer::Scheme::https);
    ASSERT_NE(peer, nullptr);
    platform::HttpClientOptions options;
    options.test_routing = peer->routing_for({std::string(build::model_download_host)});
    auto made = platform::make_http_client(options);
    ASSERT_TRUE(made.has_value()) << made.error();
    http = std::move(*made);
    archive = make_archive(model_entries("velutrin-model-v3/"));
    downloader = std::make_unique<ModelDownloader>(ports(ArchiveLimits{16, 1024 * 1024}));
  }

  ModelDownloadPorts ports(ArchiveLimits limits) {
    return ModelDownloadPorts{
        .runtime_dir = runtime(),
        .http = http.get(),
        .archive_url = "https://" + std::string(build::model_download_host) + kPath,
        .clock = clock,
        .limits = limits,
        .stall_timeout = std::chrono::seconds(1),
        .emit = [this](std::string_view event, std::string_view payload) {
          const std::lock_guard lock(mutex);
          events.emplace_back(event, payload);
        },
        .track_event = [this](std::string_view name) {
          const std::lock_guard lock(mutex);
          tracked.emplace_back(name);
        },
        .set_last_error = [this](std::optional<std::string> text) {
          const std::lock_guard lock(mutex);
          last_error = std::move(text);
        },
        .enable_voice_after_download = [this]() -> Status {
          ++enabled;
          return ok();
        },
        .hide_voice_prompt = [this] { ++hidden; },
        .show_voice_install_notice = [this]() -> Status {
          ++notices;
          return ok();
        },
        .preload_voice_model = [this] { ++preloads; },
    };
  }

  [[nodiscard]] fs::path runtime() const { return folder.path() / "runtime"; }
  [[nodiscard]] fs::path partial() const { return voice_dictation::partial_download_path(runtime()); }

  std::string make_archive(const std::vector<testing::ZipEntry>& entries) {
    const fs::path path = folder.path() / ("archive" + std::to_string(archives++) + ".zip");
    EXPECT_TRUE(testing::write_zip(path, entries));
    return read_file(path);
  }

  // The mirror as it should be: HEAD gives the size, GET honours ranges.
  void serve(const std::string& content) {
    peer->serve_resource(kPath, content);
    serve_head(content.size());
  }
  void serve_head(std::size_t size) {
    peer->on("HEAD", kPath, [size](const FakeRequest&) {
      FakeAnswer answer;
      answer.body = std::string(size, 'z');
      answer.content_type = "application/zip";
      return answer;
    });
  }

  Status download() {
    return downloader->download(platform::Channel([this](std::string json) {
      const std::lock_guard lock(mutex);
      messages.push_back(Json::parse(json));
    }));
  }

  [[nodiscard]] std::vector<FakeRequest> gets() const {
    std::vector<FakeRequest> found;
    for (auto& request : peer->requests()) {
      if (request.method == "GET" && !request.header("Range").value_or("").starts_with("bytes=0-0")) {
        found.push_back(request);
      }
    }
    return found;
  }

  // What the pages saw never moves backwards, whatever the mirror did.
  void expect_forward_only() const {
    double shown = -1;
    for (const auto& message : messages) {
      EXPECT_GE(message["percentage"].get<double>(), shown) << message.dump();
      shown = message["percentage"].get<double>();
    }
  }

  [[nodiscard]] std::optional<Json> first(const std::function<bool(const Json&)>& wanted) const {
    for (const auto& message : messages) {
      if (wanted(message)) return message;
    }
    return std::nullopt;
  }

  void expect_installed() const {
    EXPECT_TRUE(voice_dictation::is_voice_model_installed(runtime()));
    EXPECT_EQ(read_file(voice_dictation::voice_model_dir(runtime()) / "vocab.txt"), "new:vocab.txt");
    EXPECT_FALSE(fs::exists(partial()));
    EXPECT_FALSE(fs::exists(voice_dictation::extracting_dir(runtime())));
  }

  void expect_failure_recorded(const std::string& text) {
    const std::lock_guard lock(mutex);
    EXPECT_EQ(last_error, std::optional<std::string>(text));
    EXPECT_EQ(tracked, std::vector<std::string>{"model_download_failed"});
    EXPECT_FALSE(downloader->downloading());
  }

  test_support::TempFolder folder;
  SystemClock clock;
  std::unique_ptr<FakePeer> peer;
  std::unique_ptr<platform::HttpClient> http;
  std::unique_ptr<ModelDownloader> downloader;
  std::string archive;
  int archives{0};

  std::mutex mutex;
  std::vector<Json> messages;
  std::vector<std::pair<std::string, std::string>> events;
  std::vector<std::string> tracked;
  std::optional<std::string> last_error{"an older failure"};
  std::atomic<int> enabled{0};
  std::atomic<int> hidden{0};
  std::atomic<int> notices{0};
  std::atomic<int> preloads{0};
};

TEST_F(ModelDownloadTest, AFreshDownloadInstallsTheModelAndTellsThePages) {
  serve(archive);
  const auto done = download();
  ASSERT_TRUE(done.has_value()) << done.error();
  expect_installed();
#ifndef _WIN32
  // The speech model is the user's data like the rest of the folder.
  EXPECT_EQ(fs::status(runtime() / "models").permissions() & fs::perms::all, fs::perms::owner_all);
#endif

  const auto requests = gets();
  ASSERT_EQ(requests.size(), 1U);
  EXPECT_EQ(requests[0].header("Range"), std::nullopt);
  EXPECT_EQ(requests[0].header("Accept-Encoding"), "identity");

  ASSERT_FALSE(messages.empty());
  const Json total = archive.size();
  EXPECT_EQ(messages.back(), (Json{{"downloaded", total}, {"total", total}, {"percentage", 100.0}, {"stage", "complete"},
                                    {"resumable", false}, {"indeterminate", false}}));
  const auto extracting = first([](const Json& m) { return m["stage"] == "extracting"; });
  ASSERT_TRUE(extracting.has_value());
  EXPECT_EQ((*extracting)["percentage"], 95.0);
  EXPECT_EQ((*extracting)["resumable"], false);
  const auto downloading = first([](const Json& m) { return m["stage"] == "downloading"; });
  ASSERT_TRUE(downloading.has_value());
  EXPECT_EQ((*downloading)["total"], total);
  expect_forward_only();

  // Every channel message went to the pages as an event first.
  std::size_t progress_events = 0;
  for (const auto& [event, payload] : events) progress_events += event == "voice-model-download-progress" ? 1U : 0U;
  EXPECT_EQ(progress_events, messages.size());
  EXPECT_EQ(events.back(), (std::pair<std::string, std::string>{"voice-model-download-complete", "\"velutrin-model-v3\""}));
  EXPECT_EQ(enabled, 1);
  EXPECT_EQ(hidden, 1);
  EXPECT_EQ(notices, 1);
  EXPECT_EQ(preloads, 1);
  EXPECT_EQ(last_error, std::nullopt);
  EXPECT_TRUE(tracked.empty());
  EXPECT_FALSE(downloader->downloading());
  EXPECT_EQ(downloader->last_progress()->stage, "complete");
}

TEST_F(ModelDownloadTest, AnInstalledModelNeedsNoRequestAndClearsTheBusyMark) {
  testing::install_model_folder(voice_dictation::voice_model_dir(runtime()), "new");
  ASSERT_TRUE(download().has_value());
  ASSERT_EQ(messages.size(), 1U);
  EXPECT_EQ(messages[0], Json::parse(R"({"downloaded":100,"total":100,"percentage":100.0,"stage":"complete",)"
                                     R"("resumable":false,"indeterminate":false})"));
  EXPECT_TRUE(peer->requests().empty());
  EXPECT_EQ(enabled, 0);
  EXPECT_EQ(last_error, std::nullopt);
  // Not left "in progress": a second call succeeds the same way.
  EXPECT_TRUE(download().has_value());
}

TEST_F(ModelDownloadTest, ASwapCutShortByACrashIsPutBackWithoutDownloading) {
  const fs::path model = voice_dictation::voice_model_dir(runtime());
  testing::install_model_folder(replacing_dir(model), "new");
  ASSERT_TRUE(download().has_value());
  expect_installed();
  EXPECT_FALSE(fs::exists(replacing_dir(model)));
  EXPECT_TRUE(peer->requests().empty());
}

TEST_F(ModelDownloadTest, ACutConnectionIsResumedFromTheBytesOnDisk) {
  const std::size_t half = archive.size() / 2;
  serve_head(archive.size());
  FakeAnswer cut;
  cut.body = archive.substr(0, half);
  cut.declared_length = archive.size();
  peer->script("GET", kPath, {cut});
  const auto failed = download();
  ASSERT_FALSE(failed.has_value());
  EXPECT_TRUE(failed.error().starts_with("Failed to download model chunk: ")) << failed.error();
  EXPECT_EQ(fs::file_size(partial()), half);
  expect_failure_recorded(failed.error());

  messages.clear();
  serve(archive);
  const auto done = download();
  ASSERT_TRUE(done.has_value()) << done.error();
  expect_installed();
  EXPECT_EQ(gets().back().header("Range"), "bytes=" + std::to_string(half) + "-");
  const auto resumed = first([](const Json& m) { return m["stage"] == "downloading"; });
  ASSERT_TRUE(resumed.has_value());
  EXPECT_EQ((*resumed)["downloaded"], half);
  EXPECT_EQ((*resumed)["resumable"], true);
  expect_forward_only();
}

TEST_F(ModelDownloadTest, ABodyShorterThanTheSizeEndsEarlyAndTheNextCallResumes) {
  const std::size_t part = archive.size() / 3;
  serve_head(archive.size());
  peer->script("GET", kPath, {FakeAnswer{200, archive.substr(0, part), "application/zip", {}}});
  const auto failed = download();
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error(), "Voice model download ended early: " + std::to_string(part) + " of " +
                                std::to_string(archive.size()) + " bytes");
  expect_failure_recorded(failed.error());

  serve(archive);
  ASSERT_TRUE(download().has_value());
  expect_installed();
  EXPECT_EQ(gets().back().header("Range"), "bytes=" + std::to_string(part) + "-");
}

TEST_F(ModelDownloadTest, ACompleteFileAnsweredWith416IsUnpackedWithoutItsBody) {
  write_file(partial(), archive);
  const std::string size = std::to_string(archive.size());
  serve_head(archive.size());
  peer->on("GET", kPath, [&size](const FakeRequest& request) {
    EXPECT_EQ(request.header("Range"), "bytes=" + size + "-");
    FakeAnswer answer;
    answer.status = 416;
    answer.headers = {{"Content-Range", "bytes */" + size}};
    return answer;
  });
  ASSERT_TRUE(download().has_value());
  expect_installed();
  EXPECT_EQ(gets().size(), 1U);
  EXPECT_TRUE(first([&](const Json& m) {
                return m["stage"] == "downloading" && m["downloaded"] == archive.size() && m["resumable"] == true;
              }).has_value());
}

TEST_F(ModelDownloadTest, PartialContentOfUnknownPlaceStartsTheDownloadAgain) {
  write_file(partial(), std::string(100, 'x'));
  serve_head(archive.size());
  peer->on("GET", kPath, [this](const FakeRequest& request) {
    FakeAnswer answer;
    answer.content_type = "application/zip";
    if (request.header("Range")) {
      // Bytes without a Content-Range: where they belong is anyone's guess.
      answer.status = 206;
      answer.body = archive.substr(100);
      // Streamed, so the test server adds no Content-Range of its own.
      answer.chunked = true;
    } else {
      answer.body = archive;
    }
    return answer;
  });
  const auto done = download();
  ASSERT_TRUE(done.has_value()) << done.error();
  expect_installed();
  const auto requests = gets();
  ASSERT_EQ(requests.size(), 2U);
  EXPECT_EQ(requests[1].header("Range"), std::nullopt);
  const auto extracting = first([](const Json& m) { return m["stage"] == "extracting"; });
  ASSERT_TRUE(extracting.has_value());
  EXPECT_EQ((*extracting)["resumable"], true);
  expect_forward_only();
}

TEST_F(ModelDownloadTest, AnArchiveThatCannotInstallIsNotKeptForTheNextTry) {
  std::vector<testing::ZipEntry> slip = model_entries("");
  slip.push_back({"../escaped.txt", "outside", std::nullopt});
  std::vector<testing::ZipEntry> bomb = model_entries("");
  bomb.push_back({"zeros.bin", std::string(4 * 1024 * 1024, '\0'), std::nullopt});
  struct Case {
    std::string label;
    std::string bytes;
    std::string text;
  };
  const std::vector<Case> cases{
      {"cut short", archive.substr(0, archive.size() - 40), "Failed to open downloaded zip archive: "},
      {"climbing out", make_archive(slip),
       "Failed to extract model archive: entry \"../escaped.txt\" leaves the model folder"},
      {"a bomb", make_archive(bomb),
       "Failed to extract model archive: the archive unpacks to more than the 1048576 bytes a model may have"},
      {"more bytes than any model", std::string(2 * 1024 * 1024, 'q'),
       "Failed to download model chunk: the archive is larger than the 1048576 bytes a model may have"},
  };
  for (const auto& [label, bytes, text] : cases) {
    SCOPED_TRACE(label);
    tracked.clear();
    peer->clear_requests();
    serve(bytes);
    const auto failed = download();
    ASSERT_FALSE(failed.has_value());
    EXPECT_TRUE(failed.error().starts_with(text)) << failed.error();
    expect_failure_recorded(failed.error());
    EXPECT_FALSE(fs::exists(partial()));
    EXPECT_FALSE(voice_dictation::is_voice_model_installed(runtime()));
    EXPECT_FALSE(fs::exists(runtime() / "models" / "escaped.txt"));
    EXPECT_FALSE(fs::exists(runtime() / "escaped.txt"));
  }
  // The mirror mends its archive: the next call fetches it whole and installs.
  peer->clear_requests();
  serve(archive);
  ASSERT_TRUE(download().has_value());
  expect_installed();
  EXPECT_EQ(gets().front().header("Range"), std::nullopt);
}

TEST_F(ModelDownloadTest, AnErrorPageIsReportedAndItsLengthIsNoSize) {
  peer->on("HEAD", kPath, [](const FakeRequest&) { return FakeAnswer::json(404, "no such model here"); });
  peer->on("GET", kPath, [](const FakeRequest&) { return FakeAnswer::json(404, "no such model here"); });
  const auto failed = download();
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error(), "Failed to download model: HTTP 404 Not Found");
  expect_failure_recorded(failed.error());
  EXPECT_TRUE(messages.empty());

  const auto probed = downloader->probe_progress();
  ASSERT_FALSE(probed.has_value());
  EXPECT_EQ(probed.error(), "Voice model size is not available yet");
}

TEST_F(ModelDownloadTest, TheProbeTellsHowFarAnInterruptedDownloadCame) {
  write_file(partial(), archive.substr(0, 100));
  serve(archive);
  const auto probed = downloader->probe_progress();
  ASSERT_TRUE(probed.has_value()) << probed.error();
  EXPECT_EQ(*probed, ModelDownloadProgress::make(100, archive.size(), stage::downloading, true));
  EXPECT_FALSE(probed->indeterminate);
  // Only the caller hears of it: an event would tell the pages a download runs.
  EXPECT_TRUE(events.empty());
  const auto status = downloader->last_progress();
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->downloaded, 100U);
  EXPECT_EQ(status->total, archive.size());
  EXPECT_TRUE(gets().empty());

  // A mirror without HEAD still gives the size through the first byte.
  peer->on("HEAD", kPath, [](const FakeRequest&) { return FakeAnswer::json(405, ""); });
  const auto by_range = downloader->probe_progress();
  ASSERT_TRUE(by_range.has_value()) << by_range.error();
  EXPECT_EQ(by_range->total, archive.size());
}

// Both commands wait on the mirror (the probe asks for the archive's size):
// they run on the long-wait pool, so a silent mirror holds no task worker.
TEST_F(ModelDownloadTest, BothCommandsRunOnTheLongWaitPool) {
  auto spawner = platform::make_system_spawner();
  commands::TaskRuntime runtime(*spawner, 1);
  commands::Dispatcher dispatcher(runtime);
  ASSERT_TRUE(register_model_download_commands(dispatcher, *downloader).has_value());
  for (const std::string_view name : {"download_parakeet_model", "probe_parakeet_model_download_progress"}) {
    const commands::CommandEntry* entry = dispatcher.find(name);
    ASSERT_NE(entry, nullptr) << name;
    EXPECT_EQ(entry->pool, commands::Pool::long_waits) << name;
  }
}

TEST_F(ModelDownloadTest, OnlyOneDownloadRunsAtATime) {
  serve_head(archive.size());
  peer->on("GET", kPath, [this](const FakeRequest&) {
    FakeAnswer answer;
    answer.body = archive;
    answer.delay = std::chrono::milliseconds(400);
    return answer;
  });
  Status first_call = fail(std::string("not run"));
  std::thread running([&] { first_call = download(); });
  for (int waited = 0; gets().empty() && waited < 5000; ++waited) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const auto refused = download();
  running.join();
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "Model download is already in progress");
  ASSERT_TRUE(first_call.has_value()) << first_call.error();
  expect_installed();
  EXPECT_EQ(tracked, std::vector<std::string>{"model_download_failed"});
  EXPECT_EQ(last_error, std::nullopt);
}

TEST_F(ModelDownloadTest, ANewAttemptClearsTheLastFailureAsItStarts) {
  serve_head(archive.size());
  peer->on("GET", kPath, [](const FakeRequest&) { return FakeAnswer::json(404, "not yet"); });
  ASSERT_FALSE(download().has_value());
  ASSERT_TRUE(last_error.has_value());

  std::optional<std::string> error_while_running = "not asked";
  peer->on("GET", kPath, [this, &error_while_running](const FakeRequest&) {
    {
      const std::lock_guard lock(mutex);
      error_while_running = last_error;
    }
    return FakeAnswer::resource(archive, "application/zip");
  });
  ASSERT_TRUE(download().has_value());
  EXPECT_EQ(error_while_running, std::nullopt);
  EXPECT_EQ(last_error, std::nullopt);
}

TEST_F(ModelDownloadTest, QuittingEndsARunningDownloadAndFreesIt) {
  serve(archive);
  downloader->stop();
  const auto failed = download();
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error(), "Failed to download model chunk: the program is quitting");
  EXPECT_FALSE(downloader->downloading());
  EXPECT_FALSE(voice_dictation::is_voice_model_installed(runtime()));
}

TEST_F(ModelDownloadTest, AMirrorThatGoesSilentEndsTheDownload) {
  serve_head(archive.size());
  FakeAnswer silent;
  silent.body = archive;
  silent.delay = std::chrono::milliseconds(3000);
  peer->script("GET", kPath, {silent});
  const auto started = std::chrono::steady_clock::now();
  const auto failed = download();
  ASSERT_FALSE(failed.has_value());
  EXPECT_TRUE(failed.error().starts_with("Failed to start download: ")) << failed.error();
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(2900));
  EXPECT_FALSE(downloader->downloading());
}

// The answer of one page call, waited for on the test's thread.
class AwaitedReply final : public platform::Reply::Sink {
 public:
  void json(std::string text) override { settle("json:" + text); }
  void bytes(std::vector<std::uint8_t>) override { settle("bytes"); }
  void error(std::string text) override { settle("error:" + text); }
  std::string wait() {
    std::unique_lock lock(mutex_);
    done_.wait_for(lock, std::chrono::seconds(20), [this] { return answer_.has_value(); });
    return answer_.value_or("no answer");
  }

 private:
  void settle(std::string answer) {
    const std::lock_guard lock(mutex_);
    answer_ = std::move(answer);
    done_.notify_all();
  }
  std::mutex mutex_;
  std::condition_variable done_;
  std::optional<std::string> answer_;
};

TEST_F(ModelDownloadTest, ThePageCommandsAnswerThroughTheDispatcher) {
  serve(archive);
  write_file(partial(), archive.substr(0, 10));
  const auto spawner = platform::make_system_spawner();
  commands::TaskRuntime tasks(*spawner, 2);
  commands::Dispatcher dispatcher(tasks);
  ASSERT_TRUE(register_model_download_commands(dispatcher, *downloader).has_value());
  const auto call = [&](std::string command, std::string args, std::map<std::string, platform::Channel, std::less<>> channels) {
    auto sink = std::make_shared<AwaitedReply>();
    platform::Invoke invoke{std::move(command), std::move(args), "voice_prompt", platform::Reply(sink), std::move(channels)};
    EXPECT_TRUE(dispatcher.dispatch_invoke(std::move(invoke)));
    return sink->wait();
  };

  EXPECT_EQ(call("probe_parakeet_model_download_progress", "{}", {}),
            "json:" + ModelDownloadProgress::make(10, archive.size(), stage::downloading, true).to_json());

  std::vector<std::string> sent;
  std::mutex sent_mutex;
  platform::Channel on_progress([&](std::string json) {
    const std::lock_guard lock(sent_mutex);
    sent.push_back(std::move(json));
  });
  EXPECT_EQ(call("download_parakeet_model", R"({"onProgress":{"__channel":7}})", {{"onProgress", on_progress}}),
            "json:null");
  expect_installed();
  {
    const std::lock_guard lock(sent_mutex);
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(Json::parse(sent.back())["stage"], "complete");
  }

  // A failure reaches the page as the download's own text.
  peer->on("GET", kPath, [](const FakeRequest&) { return FakeAnswer::json(503, "busy"); });
  fs::remove_all(voice_dictation::voice_model_dir(runtime()));
  EXPECT_EQ(call("download_parakeet_model", R"({"onProgress":{"__channel":8}})", {{"onProgress", on_progress}}),
            "error:Failed to download model: HTTP 503 Service Unavailable");
}

}  // namespace
}  // namespace velutrin::model_download
