// The self-update as the program composes it: the page commands against two
// fake mirrors on loopback TLS, the exit after the installer started (the
// touchpad first, then the process), and the statistics worker's start-up
// hooks.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>

#include "commands/dispatcher.h"
#include "common/base64.h"
#include "common/build_settings.h"
#include "common/file_read.h"
#include "common/json_write.h"
#include "fake_peer/fake_peer.h"
#include "main/self_update.h"
#include "platform/threads.h"
#include "temp_folder/temp_folder.h"
#include "tests/support/fake_host/fake_host.h"
#include "tests/updates/test_signer.h"

namespace velutrin::app {
namespace {

using velutrin::testing::FakeAnswer;
using velutrin::testing::FakePeer;

const std::string kHost1(build::mirror_primary_host);
const std::string kHost2(build::mirror_secondary_host);
const std::string kInstaller = std::string("MZ\x90\x00", 4) + std::string(4000, 'i');
// Newer than any build this test runs in.
constexpr std::string_view kNewVersion = "99.0.0";

// Virtual time for the exit's wait: either it runs out at once, or it lasts
// until the program is torn down.
class ScriptedSleeper final : public Sleeper {
 public:
  explicit ScriptedSleeper(bool time_runs_out) : time_runs_out_(time_runs_out) {}
  void sleep_for(Millis) override {}
  std::unique_ptr<WakeSignal> make_wake_signal() override { return std::make_unique<Signal>(*this); }
  std::vector<Millis> waits() const {
    const std::lock_guard lock(mutex_);
    return waits_;
  }

 private:
  class Signal final : public WakeSignal {
   public:
    explicit Signal(ScriptedSleeper& owner) : owner_(owner) {}
    bool wait_for(Millis timeout) override {
      {
        const std::lock_guard lock(owner_.mutex_);
        owner_.waits_.push_back(timeout);
      }
      std::unique_lock lock(mutex_);
      if (owner_.time_runs_out_) return notified_;
      changed_.wait(lock, [this] { return notified_; });
      return true;
    }
    void wait() override { (void)wait_for(Millis{0}); }
    void notify() override {
      const std::lock_guard lock(mutex_);
      notified_ = true;
      changed_.notify_all();
    }

   private:
    ScriptedSleeper& owner_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool notified_{false};
  };

  bool time_runs_out_;
  mutable std::mutex mutex_;
  std::vector<Millis> waits_;
};

class SelfUpdateWiring : public ::testing::Test {
 protected:
  SelfUpdateWiring() {
    auto routing = mirror1->routing_for({kHost1});
    const auto second = mirror2->routing_for({kHost2});
    routing.connect_to.insert(routing.connect_to.end(), second.connect_to.begin(), second.connect_to.end());
    platform::HttpClientOptions options;
    options.test_routing = routing;
    http = std::move(*platform::make_http_client(options));
  }

  std::unique_ptr<SelfUpdate> build(Sleeper& sleeper) {
    auto settings = production_update_settings(folder.path());
    settings.verification_key = signer.public_key_setting();
    SelfUpdatePorts ports{folder.path(), *http, clock, sleeper, *spawner, {}, {}, {}, {}, {}, {}, {}, {}};
    ports.track_event = [this](std::string_view name) { note("event " + std::string(name)); };
    ports.track_event_with_update = [this](std::string_view name, const statistics::UpdateContext& update) {
      note("event " + std::string(name) + " " + update.target_version);
    };
    ports.flush_statistics = [this] { note("flush"); };
    ports.executable_path = [this] { return std::optional(folder.path() / executable_name()); };
    ports.launch_installer = [this](const std::filesystem::path& installer, const std::string& parameters) -> Status {
      note("launch " + installer.filename().string() + " " + parameters + " " +
           read_file(installer).value_or("<unreadable>").substr(0, 2));
      return ok();
    };
    ports.show_notice = [] { return true; };
    ports.restore_touchpad = [this] { note("restore touchpad"); };
    ports.end_process = [this](int code) { note("exit " + std::to_string(code)); };
    auto update = std::make_unique<SelfUpdate>(std::move(settings), std::move(ports));
    EXPECT_TRUE(update->register_commands(dispatcher));
    host.set_invoke_handler(dispatcher.handler());
    return update;
  }

  static std::string executable_name() { return production_update_settings({}).executable_name; }

  void offer() {
    Json body = Json::object();
    body["version"] = std::string(kNewVersion);
    body["url"] = "https://" + kHost1 + "/download/file.php?id=99";
    body["signature"] = encode_base64(signer.sign(kInstaller, "timestamp:1 version:" + std::string(kNewVersion)));
    const auto answer = FakeAnswer::json(200, to_compact_json(body));
    mirror1->script("GET", "/api/updates/index.php", {answer});
    mirror2->script("GET", "/api/updates/index.php", {answer});
  }

  velutrin::testing::FakeHost::AnswerHandle answer(std::string_view command) {
    auto page = host.invoke("settings", command, "{}");
    for (int i = 0; i < 10000 && !page->json && !page->error; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return page;
  }

  void note(std::string line) {
    const std::lock_guard lock(mutex);
    notes.push_back(std::move(line));
  }
  std::vector<std::string> noted() {
    const std::lock_guard lock(mutex);
    return notes;
  }
  bool wait_for_note(const std::string& line) {
    for (int i = 0; i < 5000; ++i) {
      const auto all = noted();
      if (std::find(all.begin(), all.end(), line) != all.end()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }

  test_support::TempFolder folder;
  updates::testing::TestSigner signer;
  SystemClock clock;
  std::unique_ptr<Spawner> spawner = platform::make_system_spawner();
  commands::TaskRuntime runtime{*spawner, 2};
  commands::Dispatcher dispatcher{runtime};
  velutrin::testing::FakeHost host;
  std::unique_ptr<FakePeer> mirror1 = FakePeer::start(FakePeer::Scheme::https);
  std::unique_ptr<FakePeer> mirror2 = FakePeer::start(FakePeer::Scheme::https);
  std::unique_ptr<platform::HttpClient> http;
  std::mutex mutex;
  std::vector<std::string> notes;
};

TEST_F(SelfUpdateWiring, ThePagesCheckDeferAndSeeTheBuildsOwnIdentity) {
  ScriptedSleeper sleeper(true);
  const auto update = build(sleeper);
  const std::string fresh = answer("get_update_status")->json.value_or("");
  EXPECT_NE(fresh.find(R"({"state":"idle","current_version":")" + std::string(build::version) +
                       R"(","current_build":)" + std::string(build::build_number) + ","),
            std::string::npos)
      << fresh;
  EXPECT_NE(fresh.find(R"("install_directory":")" + folder.path().string() + "\""), std::string::npos) << fresh;

  offer();
  const std::string checked = answer("check_for_updates")->json.value_or("");
  EXPECT_NE(checked.find(R"("state":"available")"), std::string::npos) << checked;
  EXPECT_NE(checked.find(R"("available_version":"99.0.0")"), std::string::npos) << checked;
  EXPECT_EQ(mirror1->requests().at(0).target, "/api/updates/index.php?current_version=" + std::string(build::version) +
                                                  "&target=windows&arch=x86_64");

  const std::string deferred = answer("defer_update_one_day")->json.value_or("");
  EXPECT_EQ(deferred.find(R"("remind_after":null)"), std::string::npos) << deferred;
  EXPECT_TRUE(std::filesystem::exists(folder.path() / "update-reminder.json"));
  EXPECT_EQ(noted(), (std::vector<std::string>{"event update_available"}));
}

TEST_F(SelfUpdateWiring, AnInstallStartsTheVerifiedInstallerThenReleasesTheTouchpadAndExitsWithZero) {
  ScriptedSleeper sleeper(true);
  const auto update = build(sleeper);
  offer();
  mirror1->serve_resource("/download/file.php", "MZ forged");
  mirror2->serve_resource("/download/file.php", kInstaller);

  EXPECT_EQ(answer("install_latest_update")->json.value_or(""), "true");
  ASSERT_TRUE(wait_for_note("exit 0")) << ::testing::PrintToString(noted());
  const std::string launch = "launch Velutrin-update.exe /P /R /UPDATE /D=" + folder.path().string() + " MZ";
  EXPECT_EQ(noted(), (std::vector<std::string>{"event update_download_started 99.0.0",
                                               "event update_install_started 99.0.0", "flush", launch,
                                               "event update_installer_started 99.0.0", "flush", "restore touchpad",
                                               "exit 0"}));
  EXPECT_EQ(sleeper.waits(), (std::vector<Millis>{kExitAfterInstallerLaunch}));
  EXPECT_TRUE(std::filesystem::exists(folder.path() / "update-pending.json"));
  EXPECT_NE(answer("get_update_status")->json.value_or("").find(R"("state":"installer_started")"), std::string::npos);
  // The program is on its way out: a second install is refused.
  EXPECT_EQ(answer("install_latest_update")->error.value_or(""), "busy");
}

TEST_F(SelfUpdateWiring, QuittingDuringTheWaitBeforeTheExitLeavesTheQuitStepsToTheQuit) {
  ScriptedSleeper sleeper(false);
  auto update = build(sleeper);
  offer();
  mirror1->serve_resource("/download/file.php", kInstaller);
  EXPECT_EQ(answer("install_latest_update")->json.value_or(""), "true");
  update.reset();  // joins the waiting exit
  const auto all = noted();
  EXPECT_EQ(std::count(all.begin(), all.end(), "exit 0"), 0);
  EXPECT_EQ(std::count(all.begin(), all.end(), "restore touchpad"), 0);
}

TEST_F(SelfUpdateWiring, TheStatisticsWorkerJudgesAndRemovesThePendingInstallWhileTheUpdateExists) {
  ScriptedSleeper sleeper(false);
  const auto update = build(sleeper);
  SelfUpdateSlot slot;
  statistics::StatisticsNeighbours neighbours;
  slot.fill(neighbours);
  const auto pending = folder.path() / "update-pending.json";
  const auto write_pending = [&](std::string_view target) {
    std::ofstream(pending) << R"({"context":{"from_version":"1.1.6","from_build":300,"target_version":")" << target
                           << R"("}})";
  };

  write_pending(build::version);
  EXPECT_FALSE(neighbours.verify_pending_update()) << "not attached yet";
  slot.attach(update.get());
  struct Case {
    std::string target;
    std::string event;
  };
  for (const auto& c : std::vector<Case>{{std::string(build::version), "update_install_success"},
                                         {std::string(kNewVersion), "update_not_applied"},
                                         {"1.1", "update_not_applied"}}) {
    SCOPED_TRACE(c.target);
    write_pending(c.target);
    const auto verdict = neighbours.verify_pending_update();
    ASSERT_TRUE(verdict.has_value());
    EXPECT_EQ(verdict->event_name, c.event);
    EXPECT_EQ(verdict->context.from_build, 300U);
    EXPECT_TRUE(std::filesystem::exists(pending)) << "judging keeps the file until the event is queued";
  }
  neighbours.remove_pending_install();
  EXPECT_FALSE(std::filesystem::exists(pending));
  EXPECT_FALSE(neighbours.verify_pending_update());

  // The check thread starts once and waits its first delay; the update joins
  // it when it goes.
  neighbours.start_update_check_thread();
  neighbours.start_update_check_thread();
  for (int i = 0; i < 5000 && sleeper.waits().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(sleeper.waits(), (std::vector<Millis>{updates::kFirstCheckDelay}));

  slot.attach(nullptr);
  write_pending(build::version);
  EXPECT_FALSE(neighbours.verify_pending_update());
  neighbours.remove_pending_install();
  EXPECT_TRUE(std::filesystem::exists(pending));
}

// Quitting while a check or an installer download waits on a silent mirror:
// the program's quit steps (no more page calls, the update client's requests
// cancelled, the command workers joined) end within a moment, before the
// self-update and its client go, and the page's call is answered.
class SelfUpdateQuit : public SelfUpdateWiring {
 protected:
  void quit_while_waiting(std::string_view command, bool offer_first) {
    ScriptedSleeper sleeper(true);
    auto update = build(sleeper);
    FakeAnswer silent = FakeAnswer::json(200, "{}");
    silent.delay = std::chrono::milliseconds(4000);
    if (offer_first) {
      offer();
      ASSERT_NE(answer("check_for_updates")->json.value_or("").find(R"("state":"available")"), std::string::npos);
      mirror1->script("GET", "/download/file.php", {silent});
      mirror2->script("GET", "/download/file.php", {silent});
    } else {
      mirror1->script("GET", "/api/updates/index.php", {silent});
      mirror2->script("GET", "/api/updates/index.php", {silent});
    }
    const auto waiting = host.invoke("settings", command, "{}");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_FALSE(waiting->json || waiting->error);

    const auto quit_started = std::chrono::steady_clock::now();
    dispatcher.close();
    http->cancel_all();
    runtime.stop();
    update.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - quit_started, std::chrono::seconds(2));
    EXPECT_TRUE(waiting->json || waiting->error);
  }
};

TEST_F(SelfUpdateQuit, DuringACheck) { quit_while_waiting("check_for_updates", false); }

TEST_F(SelfUpdateQuit, DuringAnInstallerDownload) { quit_while_waiting("install_latest_update", true); }

}  // namespace
}  // namespace velutrin::app
