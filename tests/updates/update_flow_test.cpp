// The update check, the deferral and the verified install end to end, against
// two fake mirrors on loopback TLS that keep the production host names.
#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>

#include "common/base64.h"
#include "common/build_settings.h"
#include "common/file_read.h"
#include "common/json_write.h"
#include "commands/dispatcher.h"
#include "fake_peer/fake_peer.h"
#include "platform/secure_random.h"
#include "platform/threads.h"
#include "temp_folder/temp_folder.h"
#include "test_signer.h"
#include "tests/support/fake_host/fake_host.h"
#include "updates/update_check_thread.h"
#include "updates/update_commands.h"
#include "updates/update_service.h"

namespace velutrin::updates {
namespace {

using velutrin::testing::FakeAnswer;
using velutrin::testing::FakePeer;
using velutrin::testing::FakeRequest;

// Runs the update service against two scripted mirrors and observes it from outside: its log file,
// its status, the files it leaves and the calls it makes through its ports. The fixture routes
// both production host names to the fake mirrors and builds the service on the first call of
// service(). The ports are lambdas that record into fixture fields under one mutex, because some
// tests run the service on other threads. A test scripts the mirrors first, then runs a check, an
// install or a deferral, and compares what was recorded.
const std::string kHost1(build::mirror_primary_host);
const std::string kHost2(build::mirror_secondary_host);
// The explicit length 4 keeps the zero byte, at which a plain C string would end. The whole file
// is 5004 bytes, the size the progress numbers are compared with.
const std::string kInstaller = std::string("MZ\x90\x00", 4) + std::string(5000, 'i');
// One day later is 1700086400, which the dispatcher test expects as a literal.
constexpr std::int64_t kNow = 1'700'000'000;

// Wall time moves only through set(), so reminder times can be compared exactly. The lock is there
// because the service may read the time on another thread.
class SettableClock final : public Clock {
 public:
  [[nodiscard]] Millis monotonic() const override { return Millis{0}; }
  [[nodiscard]] WallTime wall() const override {
    const std::lock_guard lock(mutex_);
    return WallTime{std::chrono::seconds(now_)};
  }
  void set(std::int64_t now) {
    const std::lock_guard lock(mutex_);
    now_ = now;
  }

 private:
  mutable std::mutex mutex_;
  std::int64_t now_{kNow};
};

// The context is empty for events that came through the port without an update, so comparing two
// events also checks which of the two ports was used.
struct Event {
  std::string name;
  std::optional<statistics::UpdateContext> context;
  friend bool operator==(const Event&, const Event&) = default;
};

// service_ is declared last and so destroyed first, while the client, the clock, the mutex and the
// other fields its ports refer to still exist. Keep it last when adding fields.
class UpdateFlow : public ::testing::Test {
 public:
  UpdateFlow() {
    mirror1 = FakePeer::start(FakePeer::Scheme::https);
    mirror2 = FakePeer::start(FakePeer::Scheme::https);
    auto routing = mirror1->routing_for({kHost1});
    const auto second = mirror2->routing_for({kHost2});
    // One client has to reach both hosts, so mirror 2's connection entries are appended to mirror
    // 1's routing.
    routing.connect_to.insert(routing.connect_to.end(), second.connect_to.begin(), second.connect_to.end());
    platform::HttpClientOptions options;
    options.test_routing = routing;
    http = std::move(*platform::make_http_client(options));
    // The program sits directly in the folder that service() also uses as the runtime directory.
    // The unsafe-location case breaks exactly this match.
    executable = folder.path() / "velutrin.exe";
  }

  // Builds the service on the first call and returns the same one afterwards. The client is bound
  // at that moment, while executable and launch_result are read through the fixture at each port
  // call and may still change later. The first call takes no lock, so calls from other threads
  // must come after it.
  UpdateService& service() {
    if (!service_) {
      UpdateSettings settings;
      settings.version = "1.1.7";
      settings.build = 344;
      settings.mirror_hosts = {kHost1, kHost2};
      settings.verification_key = signer.public_key_setting();
      settings.files.runtime_dir = folder.path();
      // Positional initialisation: the client and the clock come first, and the seven empty
      // callbacks are filled in by name below.
      UpdatePorts ports{*http, clock, {}, {}, {}, {}, {}, {}, {}};
      ports.track_event = [this](std::string_view name) { record({std::string(name), std::nullopt}); };
      ports.track_event_with_update = [this](std::string_view name, const statistics::UpdateContext& update) {
        record({std::string(name), update});
      };
      ports.flush_statistics = [this] {
        const std::lock_guard lock(mutex);
        ++flushes;
      };
      ports.executable_path = [this] { return std::optional(executable); };
      ports.new_uuid = [] { return platform::new_random_uuid(); };
      // Starts nothing. It reads the file at the moment of launch, so launched_bytes shows what
      // was on disk when the installer would have started, and it returns the result the test has
      // chosen.
      ports.launch_installer = [this](const std::filesystem::path& path, const std::string& parameters) -> Status {
        const std::lock_guard lock(mutex);
        launches.emplace_back(path, parameters);
        launched_bytes = read_file(path).value_or("<unreadable>");
        return launch_result;
      };
      // Only counts the request. The process lives on, so a test can look at the state after the
      // launch.
      ports.exit_after_installer_launch = [this] {
        const std::lock_guard lock(mutex);
        ++exits;
      };
      service_ = std::make_unique<UpdateService>(std::move(settings), std::move(ports));
    }
    return *service_;
  }

  void record(Event event) {
    const std::lock_guard lock(mutex);
    events.push_back(std::move(event));
  }
  // Returns a copy, so the caller compares without holding the lock.
  std::vector<Event> recorded() {
    const std::lock_guard lock(mutex);
    return events;
  }
  // A missing log reads as empty text, the same as a log without lines.
  std::string log() { return read_file(folder.path() / "update.log").value_or(""); }

  // The signature is text of several lines; it is base64-encoded once more as a whole to travel as
  // one JSON string.
  static FakeAnswer index_answer(std::string version, std::string url, std::string signature) {
    Json body = Json::object();
    body["version"] = std::move(version);
    body["url"] = std::move(url);
    body["signature"] = encode_base64(signature);
    return FakeAnswer::json(200, to_compact_json(body));
  }
  // Both mirrors offer 1.1.8 at mirror 1's download URL, signed over `bytes`
  // with a trusted comment naming `signed_version`.
  void offer(std::string_view bytes, std::string_view signed_version = "1.1.8",
             std::string url = "https://" + kHost1 + "/download/file.php?id=118") {
    // The index names 1.1.8 whatever signed_version says. That gap lets a test offer an older
    // release's signature under a newer version number.
    const auto answer = index_answer("1.1.8", url, signer.sign(bytes, "timestamp:1 version:" + std::string(signed_version)));
    mirror1->script("GET", "/api/updates/index.php", {answer});
    mirror2->script("GET", "/api/updates/index.php", {answer});
  }
  // offer() scripts only the index. A mirror without this call answers the download with 404,
  // which the fallback test relies on.
  void serve(FakePeer& mirror, std::string bytes) { mirror.serve_resource("/download/file.php", std::move(bytes)); }

  // Must agree with the version and build set in service() and with the version in offer(), since
  // events are compared with it whole.
  statistics::UpdateContext context{"1.1.7", 344, "1.1.8"};
  test_support::TempFolder folder;
  std::filesystem::path executable;
  testing::TestSigner signer;
  SettableClock clock;
  std::unique_ptr<FakePeer> mirror1;
  std::unique_ptr<FakePeer> mirror2;
  std::unique_ptr<platform::HttpClient> http;
  std::mutex mutex;
  std::vector<Event> events;
  std::vector<std::pair<std::filesystem::path, std::string>> launches;
  std::string launched_bytes;
  Status launch_result = ok();
  int flushes{0};
  int exits{0};
  std::unique_ptr<UpdateService> service_;
};

TEST_F(UpdateFlow, NoUpdateOnMirrorOneEndsTheCheckThere) {
  // Status 204 is the index's answer for no update. It settles the check, so mirror 2 must see no
  // request at all.
  mirror1->script("GET", "/api/updates/index.php", {FakeAnswer::json(204, "")});
  const UpdateStatus status = service().run_update_check();
  EXPECT_EQ(status.state, "current");
  EXPECT_EQ(status.checked_at, kNow);
  EXPECT_FALSE(status.available_version.has_value());
  EXPECT_EQ(log(), "checking\nno update\n");
  EXPECT_EQ(recorded(), (std::vector<Event>{{"update_current", std::nullopt}}));
  EXPECT_EQ(mirror2->count("GET", "/api/updates/index.php"), 0U);
  const auto request = mirror1->requests().at(0);
  EXPECT_EQ(request.target, "/api/updates/index.php?current_version=1.1.7&target=windows&arch=x86_64");
}

TEST_F(UpdateFlow, MirrorOneDownAndMirrorTwoWithoutUpdateIsCurrentWithNoErrorLogged) {
  // Mirror 1's failure reaches the log only if mirror 2 fails too, so the log here is the same as
  // after a clean answer.
  mirror1->script("GET", "/api/updates/index.php", {FakeAnswer::json(503, "down")});
  mirror2->script("GET", "/api/updates/index.php", {FakeAnswer::json(204, "")});
  EXPECT_EQ(service().run_update_check().state, "current");
  EXPECT_EQ(log(), "checking\nno update\n");
}

TEST_F(UpdateFlow, BothMirrorsFailingIsOneLogLineAndAFreshCheckTime) {
  mirror1->script("GET", "/api/updates/index.php", {FakeAnswer::json(503, "down")});
  // A 200 answer with broken JSON counts as a failure of that mirror, just like an HTTP error.
  mirror2->script("GET", "/api/updates/index.php", {FakeAnswer::json(200, "{\"version\":")});
  const UpdateStatus status = service().run_update_check();
  EXPECT_EQ(status.state, "check_failed");
  EXPECT_EQ(status.checked_at, kNow);
  // Only the start is compared, because the JSON parser's own detail may follow.
  EXPECT_TRUE(log().starts_with("checking\ncheck failed: Update check failed on all mirrors: " + kHost1 +
                                ": index request failed with status: 503 Service Unavailable; " + kHost2 +
                                ": index answer is not valid JSON"))
      << log();
  const std::string text = log();
  // Two line ends: one for "checking" and one for the failure, so both mirrors' errors share a
  // single line.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2);
  EXPECT_EQ(recorded(), (std::vector<Event>{{"update_check_failed", std::nullopt}}));
}

TEST_F(UpdateFlow, ANewerVersionIsAvailableAndAnOlderOneIsNot) {
  offer(kInstaller);
  const UpdateStatus status = service().run_update_check();
  EXPECT_EQ(status.state, "available");
  EXPECT_EQ(status.available_version, "1.1.8");
  EXPECT_EQ(log(), "checking\nupdate available\n");

  const auto older = index_answer("1.1.6", "https://" + kHost1 + "/download/file.php", signer.sign(kInstaller, "version:1.1.6"));
  // Mirror 2 is still scripted with 1.1.8. The result "current" shows that an older version from
  // mirror 1 settles the check and mirror 2's offer is not taken up.
  mirror1->script("GET", "/api/updates/index.php", {older});
  EXPECT_EQ(service().run_update_check().state, "current");
  // The version offered by the first check must not linger in the status after the second.
  EXPECT_FALSE(service().status().available_version.has_value());
}

TEST_F(UpdateFlow, InstallFallsBackToMirrorTwoAfterA404AndStartsExactlyTheVerifiedBytes) {
  offer(kInstaller);
  // Only mirror 2 has the file, although the index names mirror 1's URL. The service has to ask
  // for the same path on the other host.
  serve(*mirror2, kInstaller);
  // Gives the backup something to copy: the settings file and one of the user dictionaries.
  std::filesystem::create_directories(folder.path() / "dicts");
  std::ofstream(folder.path() / "Velutrin.ini") << "[general]\n";
  std::ofstream(folder.path() / "dicts" / "en_user.txt") << "velutrin\n";

  const auto outcome = service().run_update_install();
  ASSERT_TRUE(outcome.has_value()) << outcome.error();
  EXPECT_TRUE(*outcome);

  EXPECT_EQ(log(), "install requested\ndownload from " + kHost1 +
                       " failed: Download request failed with status: 404 Not Found\n"
                       "installer launched; success requires new-version startup\n");
  ASSERT_EQ(launches.size(), 1U);
  const auto& [installer, parameters] = launches[0];
  // An NSIS installer takes everything after /D= as the target folder, so that parameter has to
  // stay last and unquoted.
  EXPECT_EQ(parameters, "/P /R /UPDATE /D=" + folder.path().string());
  EXPECT_EQ(installer.filename(), "Velutrin-update.exe");
  // Exactly one folder lies between .updates and the installer. Its name is left open, and the
  // backup is placed beside the installer in it.
  EXPECT_EQ(installer.parent_path().parent_path(), folder.path() / ".updates");
  EXPECT_EQ(launched_bytes, kInstaller);
  const auto backup = installer.parent_path() / "backup";
  EXPECT_EQ(read_file(backup / "Velutrin.ini").value_or(""), "[general]\n");
  EXPECT_EQ(read_file(backup / "dicts" / "en_user.txt").value_or(""), "velutrin\n");
  // A dictionary the user does not have is skipped: it neither fails the install nor leaves an
  // empty file in the backup.
  EXPECT_FALSE(std::filesystem::exists(backup / "dicts" / "ru_user.txt"));
  // This record is what the next start compares with its own version, so its text is pinned byte
  // for byte.
  EXPECT_EQ(read_file(folder.path() / "update-pending.json").value_or(""),
            R"({"context":{"from_version":"1.1.7","from_build":344,"target_version":"1.1.8"}})");

  const UpdateStatus status = service().status();
  EXPECT_EQ(status.state, "installer_started");
  EXPECT_EQ(status.downloaded, kInstaller.size());
  EXPECT_EQ(status.total, kInstaller.size());
  EXPECT_EQ(recorded(), (std::vector<Event>{{"update_download_started", context},
                                            {"update_install_started", context},
                                            {"update_installer_started", context}}));
  EXPECT_EQ(flushes, 2);
  EXPECT_EQ(exits, 1);
  // Mirror 1's last request is the download that got the 404; the index request came before it.
  EXPECT_EQ(mirror1->requests().back().header("Accept"), "application/octet-stream");

  // Until the process ends, nothing else may start.
  EXPECT_EQ(service().run_update_install(), InstallOutcome(fail("busy")));
  EXPECT_EQ(service().defer_update_one_day().error(), "busy");
  // A check has no error to return, so being busy shows as the unchanged status.
  EXPECT_EQ(service().run_update_check(), status);
}

TEST_F(UpdateFlow, DownloadFailuresAndRefusals) {
  // One failing install. word is expected both as the returned error and as the status state, and
  // downloads tells whether any mirror was asked for the file.
  struct Case {
    std::string name;
    std::function<void(UpdateFlow&)> arrange;
    std::string word;
    std::string last_log_line;
    std::string event;
    bool downloads;
  };
  const std::string bad_everywhere = "download_failed: Update download failed on all mirrors: " + kHost1 +
                                     ": signature does not match the file; " + kHost2 +
                                     ": signature does not match the file";
  // Each row breaks one thing and leaves the rest valid, so the expected message can come only
  // from that step. The port and location rows expect no download, since those refusals come
  // before the request. "unsafe_location" appears twice because the log line is the word followed
  // by the detail, and here both are the same.
  const std::vector<Case> cases{
      {"bad signature everywhere",
       [](UpdateFlow& t) {
         t.offer(kInstaller);
         // The signature covers the plain installer, so the added bytes make it fail on both
         // mirrors.
         t.serve(*t.mirror1, kInstaller + "tampered");
         t.serve(*t.mirror2, kInstaller + "tampered");
       },
       "download_failed", bad_everywhere, "update_download_failed", true},
      {"a valid signature of an older release",
       [](UpdateFlow& t) {
         // The signature is valid for these bytes; only the version in its trusted comment is
         // wrong.
         t.offer(kInstaller, "1.1.6");
         t.serve(*t.mirror1, kInstaller);
         t.serve(*t.mirror2, kInstaller);
       },
       "download_failed",
       "download_failed: Update download failed on all mirrors: " + kHost1 + ": signature does not name version 1.1.8; " +
           kHost2 + ": signature does not name version 1.1.8",
       "update_download_failed", true},
      {"an untrusted download URL",
       [](UpdateFlow& t) { t.offer(kInstaller, "1.1.8", "https://" + kHost1 + ":8443/download/file.php"); },
       "download_failed", "download_failed: Untrusted update download location", "update_download_failed", false},
      {"a signed ZIP archive",
       [](UpdateFlow& t) {
         const std::string zip = "PK\x03\x04 archive";
         // The archive is correctly signed, so the signature check passes and only the check of
         // the file type can refuse it.
         t.offer(zip);
         t.serve(*t.mirror1, zip);
       },
       "install_failed", "install_failed: Expected signed NSIS executable", "update_install_failed", true},
      {"a copy outside its data folder",
       [](UpdateFlow& t) {
         t.offer(kInstaller);
         t.executable = t.folder.path() / "elsewhere" / "velutrin.exe";
       },
       "unsafe_location", "unsafe_location: unsafe_location", "update_install_failed", false},
      {"an installer that does not start",
       [](UpdateFlow& t) {
         t.offer(kInstaller);
         t.serve(*t.mirror1, kInstaller);
         t.launch_result = fail("The system cannot find the file specified. (2)");
       },
       "install_failed", "install_failed: The system cannot find the file specified. (2)", "update_install_failed", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    UpdateFlow& t = *this;
    // All rows share one fixture, so each pass rebuilds it. The service goes first because its
    // ports refer to the client that is replaced below; the next call of service() builds a new
    // one.
    t.service_.reset();
    t.events.clear();
    t.launches.clear();
    t.launch_result = ok();
    t.executable = t.folder.path() / "velutrin.exe";
    // The log is only ever appended to, so an old one would mix rows. Removing a file that is not
    // there is no error.
    std::filesystem::remove(t.folder.path() / "update.log");
    // Fresh mirrors drop the scripts and the request counts of the row before. The routing and the
    // client must then be built again for them.
    t.mirror1 = FakePeer::start(FakePeer::Scheme::https);
    t.mirror2 = FakePeer::start(FakePeer::Scheme::https);
    auto routing = t.mirror1->routing_for({kHost1});
    const auto second = t.mirror2->routing_for({kHost2});
    routing.connect_to.insert(routing.connect_to.end(), second.connect_to.begin(), second.connect_to.end());
    platform::HttpClientOptions options;
    options.test_routing = routing;
    t.http = std::move(*platform::make_http_client(options));
    c.arrange(t);

    // No check runs first: the install asks the index itself.
    const auto outcome = service().run_update_install();
    ASSERT_FALSE(outcome.has_value());
    EXPECT_EQ(outcome.error(), c.word);
    EXPECT_EQ(service().status().state, c.word);
    const std::string text = log();
    ASSERT_FALSE(text.empty());
    // Takes the last line with its line end. The search starts before the final '\n': in
    // "ab\ncd\n" it finds position 2 and keeps "cd\n". With a single line nothing is found, and
    // npos + 1 wraps to 0, which keeps the whole text.
    const std::string last = text.substr(text.rfind('\n', text.size() - 2) + 1);
    EXPECT_EQ(last, c.last_log_line + "\n");
    ASSERT_FALSE(recorded().empty());
    EXPECT_EQ(recorded().back(), (Event{c.event, context}));
    const bool downloaded = t.mirror1->count("GET", "/download/file.php") + t.mirror2->count("GET", "/download/file.php") > 0;
    EXPECT_EQ(downloaded, c.downloads);
    // A record left behind by a failed install would make the next start report on an update that
    // never ran.
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "update-pending.json"));
    EXPECT_EQ(t.exits, 0);
    // The flag was cleared: a later operation is not refused as busy.
    EXPECT_TRUE(service().defer_update_one_day().has_value());
  }
}

TEST_F(UpdateFlow, BadSignatureOnMirrorOneFallsBackToMirrorTwo) {
  offer(kInstaller);
  // It begins with MZ like a real program, so the signature alone gives it away. A bad file counts
  // as that mirror's failure, and the next mirror gets its turn.
  serve(*mirror1, "MZ forged installer");
  serve(*mirror2, kInstaller);
  const auto outcome = service().run_update_install();
  ASSERT_TRUE(outcome.has_value()) << outcome.error();
  EXPECT_EQ(launched_bytes, kInstaller);
  EXPECT_NE(log().find("download from " + kHost1 + " failed: signature does not match the file\n"), std::string::npos);
}

TEST_F(UpdateFlow, NoUpdateAtInstallResolvesFalseWithoutCheckTime) {
  mirror1->script("GET", "/api/updates/index.php", {FakeAnswer::json(204, "")});
  EXPECT_EQ(service().run_update_install(), InstallOutcome(false));
  EXPECT_EQ(service().status().state, "current");
  // The index was asked, yet the check time stays empty: an install does not count as a check.
  EXPECT_FALSE(service().status().checked_at.has_value());
  EXPECT_EQ(log(), "install requested\ninstall skipped: no update\n");
  EXPECT_TRUE(recorded().empty());

  mirror1->script("GET", "/api/updates/index.php", {FakeAnswer::json(500, "")});
  mirror2->script("GET", "/api/updates/index.php", {FakeAnswer::json(500, "")});
  // Without any index answer the install fails with an error, unlike the plain false when a mirror
  // says there is no update.
  EXPECT_EQ(service().run_update_install().error(), "check_failed");
  EXPECT_EQ(service().status().state, "check_failed");
}

TEST_F(UpdateFlow, WhileTheInstallerDownloadsOtherOperationsAreAnsweredAtOnce) {
  offer(kInstaller);
  std::mutex gate_mutex;
  std::condition_variable gate;
  bool release = false;
  bool serving = false;
  // Holds the download open inside the mirror until the test sets release. The wait gives up
  // gate_mutex while it sleeps, so the test thread can take it.
  mirror1->on("GET", "/download/file.php", [&](const FakeRequest&) {
    std::unique_lock lock(gate_mutex);
    serving = true;
    gate.notify_all();
    gate.wait(lock, [&] { return release; });
    return FakeAnswer::json(200, kInstaller);
  });
  // The install blocks until the download ends, so it needs its own thread. It also makes the
  // first call of service() here.
  std::thread install([&] { EXPECT_EQ(service().run_update_install(), InstallOutcome(true)); });
  {
    std::unique_lock lock(gate_mutex);
    // Once the mirror is serving, the install has built the service and passed the index step, so
    // the calls below meet a running download and not a race.
    gate.wait(lock, [&] { return serving; });
  }
  const UpdateStatus during = service().status();
  EXPECT_EQ(during.state, "downloading");
  EXPECT_EQ(service().run_update_install(), InstallOutcome(fail("busy")));
  EXPECT_EQ(service().run_update_check(), during);
  EXPECT_EQ(service().defer_update_one_day().error(), "busy");
  // A refused deferral must leave no trace on disk either.
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "update-reminder.json"));
  {
    const std::lock_guard lock(gate_mutex);
    // Set under the lock, so the handler cannot miss the change between testing the flag and going
    // to sleep.
    release = true;
  }
  gate.notify_all();
  // Joined before the gate variables, which the mirror's handler holds by reference, go out of
  // scope.
  install.join();
  EXPECT_EQ(service().status().state, "installer_started");
}

TEST_F(UpdateFlow, DeferralPushesTheReminderADayAheadAndReportsAFailedWrite) {
  const auto deferred = service().defer_update_one_day();
  ASSERT_TRUE(deferred.has_value()) << deferred.error();
  EXPECT_EQ(deferred->remind_after, kNow + 86'400);
  EXPECT_EQ(read_update_reminder(folder.path() / "update-reminder.json"), kNow + 86'400);

  std::filesystem::remove(folder.path() / "update-reminder.json");
  // A folder with something in it stands where the file belongs, so the reminder cannot be put in
  // place.
  std::filesystem::create_directories(folder.path() / "update-reminder.json" / "blocked");
  EXPECT_EQ(service().defer_update_one_day().error(), "defer_failed");
  // The successful deferral wrote no log line, so the failure is the first text in the log. The
  // system's message after it varies.
  EXPECT_TRUE(log().starts_with("save reminder failed: "));
}

TEST(UpdateNotice, ShowsOnlyForAnAvailableUpdateOnceADayAndAfterTheReminder) {
  struct Case {
    std::string state;
    std::int64_t now;
    std::int64_t not_before;
    Result<std::int64_t> reminder;
    bool show;
  };
  // Both limits are inclusive: at 1000 a limit of 1000 shows the notice and 1001 holds it back. In
  // the last row the unreadable reminder counts as due, but not_before 2000 still blocks.
  const std::vector<Case> cases{
      {"available", 1000, 0, 0, true},
      {"available", 1000, 0, 1000, true},
      {"available", 1000, 0, 1001, false},
      {"available", 1000, 1001, 0, false},
      {"available", 1000, 1000, 0, true},
      {"current", 1000, 0, 0, false},
      {"check_failed", 1000, 0, 0, false},
      // A damaged reminder file counts as due, so it cannot hide the notice for ever.
      {"available", 1000, 0, fail("update-reminder.json: unknown key"), true},
      {"available", 1000, 2000, fail("unreadable"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.state + " " + std::to_string(c.now) + " " + std::to_string(c.not_before));
    EXPECT_EQ(should_show_notice(c.state, c.now, c.not_before, c.reminder), c.show);
  }
}

// A sleep returns at once, so passes started directly by the test cost no real time.
class NoSleep final : public Sleeper {
 public:
  void sleep_for(Millis) override {}
  std::unique_ptr<WakeSignal> make_wake_signal() override { return nullptr; }
};

TEST_F(UpdateFlow, BackgroundPassesShowTheNoticeOnceADayAndRewriteADamagedReminder) {
  offer(kInstaller);
  NoSleep sleeper;
  auto spawner = platform::make_system_spawner();
  int notices = 0;
  UpdateCheckThread thread(service(), sleeper, *spawner, [&] {
    ++notices;
    return true;
  });
  const auto reminder = folder.path() / "update-reminder.json";
  // The extra key makes the file damaged. The first pass must treat it as due and replace it with
  // a proper one.
  std::ofstream(reminder) << R"({"next_popup_at":1,"extra":2})";
  thread.run_pass();
  EXPECT_EQ(notices, 1);
  EXPECT_EQ(read_update_reminder(reminder), kNow + 86'400);
  EXPECT_EQ(service().status().remind_after, kNow + 86'400);

  // Deleted meanwhile: this process still waits a day.
  std::filesystem::remove(reminder);
  // One hour later. A missing file reads as due, so only the time kept in memory can hold the
  // notice back.
  clock.set(kNow + 3'600);
  thread.run_pass();
  EXPECT_EQ(notices, 1);
  // Exactly 24 hours after the first notice; the limit is inclusive, so it shows again.
  clock.set(kNow + 86'400);
  thread.run_pass();
  EXPECT_EQ(notices, 2);

  // A reminder that cannot be written still keeps the notice to once a day.
  std::filesystem::remove(reminder);
  std::filesystem::create_directories(reminder / "blocked");
  clock.set(kNow + 3 * 86'400);
  thread.run_pass();
  EXPECT_EQ(notices, 3);
  EXPECT_NE(log().find("save popup reminder failed: "), std::string::npos);
  // With the blocking folder gone the file is simply missing and so due. An hour after the third
  // notice, memory alone must prevent a fourth.
  std::filesystem::remove_all(reminder);
  clock.set(kNow + 3 * 86'400 + 3'600);
  thread.run_pass();
  EXPECT_EQ(notices, 3);
}

TEST_F(UpdateFlow, TheCommandsAnswerThePagesThroughTheDispatcher) {
  mirror1->script("GET", "/api/updates/index.php", {FakeAnswer::json(204, "")});
  auto spawner = platform::make_system_spawner();
  commands::TaskRuntime runtime(*spawner, 2);
  commands::Dispatcher dispatcher(runtime);
  ASSERT_TRUE(register_update_commands(dispatcher, service()));
  velutrin::testing::FakeHost host;
  host.set_invoke_handler(dispatcher.handler());
  const auto answer = [&](std::string_view command) {
    const auto page = host.invoke("settings", command, "{}");
    // The answer may come from another thread, so this polls about 5000 times with 1 ms between.
    // If nothing arrives, both fields stay empty and the caller's expectation fails.
    for (int i = 0; i < 5000 && !page->json && !page->error; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return page;
  };
  EXPECT_EQ(answer("get_update_status")->json.value_or(""),
            R"({"state":"idle","current_version":"1.1.7","current_build":344,"available_version":null,)"
            R"("checked_at":null,"downloaded":0,"total":null,"install_directory":")" +
                folder.path().string() + R"(","remind_after":null})");
  EXPECT_NE(answer("check_for_updates")->json.value_or("").find(R"("state":"current")"), std::string::npos);
  // No update is a normal answer, JSON false; the failing mirrors below reach the page as an error
  // word instead.
  EXPECT_EQ(answer("install_latest_update")->json.value_or(""), "false");
  EXPECT_NE(answer("defer_update_one_day")->json.value_or("").find(R"("remind_after":1700086400)"), std::string::npos);
  mirror1->script("GET", "/api/updates/index.php", {FakeAnswer::json(500, "")});
  mirror2->script("GET", "/api/updates/index.php", {FakeAnswer::json(500, "")});
  EXPECT_EQ(answer("install_latest_update")->error.value_or(""), "check_failed");
}

}  // namespace
}  // namespace velutrin::updates
