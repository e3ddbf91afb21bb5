// The statistics worker end to end: virtual time, the simulated system
// description, and two collector mirrors served over TLS on loopback under
// their production host names.
#include <gtest/gtest.h>

#include <fstream>
#include <mutex>
#include <thread>

#include "common/build_settings.h"
#include "common/file_read.h"
#include "common/log.h"
#include "common/strict_json.h"
#include "fake_peer/fake_peer.h"
#include "platform/sim/system_info_sim.h"
#include "platform/sim/virtual_time.h"
#include "statistics/collector.h"
#include "statistics/event_names.h"
#include "statistics/event_queue.h"
#include "statistics/event_tracker.h"
#include "statistics/statistics_service.h"
#include "temp_folder.h"

namespace velutrin::statistics {
namespace {

using namespace std::chrono_literals;
using velutrin::testing::FakeAnswer;
using velutrin::testing::FakePeer;
using velutrin::testing::FakeRequest;

constexpr std::string_view kCollect = "/api/analytics/collect.php";

// One collector mirror: answers with a scripted status, acknowledging every
// event of a batch on 200, and logs each batch with the virtual time.
class Collector {
 public:
  explicit Collector(sim::VirtualTime& time) : time_(time), peer_(FakePeer::start(FakePeer::Scheme::https)) {
    peer_->on("POST", std::string(kCollect), [this](const FakeRequest& request) { return answer(request); });
  }

  struct Batch {
    Millis at;
    Json body;
  };

  void answer_with(int status) {
    const std::lock_guard lock(mutex_);
    status_ = status;
    custom_.reset();
  }
  void answer_with(FakeAnswer answer) {
    const std::lock_guard lock(mutex_);
    custom_ = std::move(answer);
  }
  [[nodiscard]] std::vector<Batch> batches() const {
    const std::lock_guard lock(mutex_);
    return batches_;
  }
  [[nodiscard]] std::vector<std::string> event_names() const {
    std::vector<std::string> names;
    for (const auto& batch : batches()) {
      for (const auto& event : batch.body["events"]) names.push_back(event["name"].get<std::string>());
    }
    return names;
  }
  [[nodiscard]] FakePeer& peer() { return *peer_; }

 private:
  FakeAnswer answer(const FakeRequest& request) {
    auto body = parse_strict_json(request.body);
    const std::lock_guard lock(mutex_);
    batches_.push_back({time_.monotonic(), body.value_or(Json())});
    if (custom_) return *custom_;
    if (status_ != 200 || !body) return FakeAnswer::json(status_, R"({"success":false,"accepted":[]})");
    Json ack = {{"success", true}, {"accepted", Json::array()}};
    for (const auto& event : (*body)["events"]) ack["accepted"].push_back(event["id"]);
    return FakeAnswer::json(200, ack.dump());
  }

  sim::VirtualTime& time_;
  std::unique_ptr<FakePeer> peer_;
  mutable std::mutex mutex_;
  int status_{200};
  std::optional<FakeAnswer> custom_;
  std::vector<Batch> batches_;
};

class StatisticsWorker : public ::testing::Test {
 protected:
  StatisticsWorker() : mirror1(time), mirror2(time) {}

  ~StatisticsWorker() override { service.reset(); }

  StatisticsConfig config() {
    StatisticsConfig config = default_statistics_config(queue_path, [this]() -> std::optional<std::string> {
      const std::lock_guard lock(mutex);
      return local_app_data;
    });
    platform::HttpTestRouting routing = mirror1.peer().routing_for({std::string(build::mirror_primary_host)});
    const auto second = mirror2.peer().routing_for({std::string(build::mirror_secondary_host)});
    routing.connect_to.insert(routing.connect_to.end(), second.connect_to.begin(), second.connect_to.end());
    config.test_routing = routing;
    return config;
  }

  StatisticsNeighbours neighbours() {
    StatisticsNeighbours n;
    n.load_settings = [this] {
      const std::lock_guard lock(mutex);
      return settings;
    };
    n.fetch_account_profile = [this] {
      std::string token;
      {
        const std::lock_guard lock(mutex);
        ++profile_fetches;
        token = settings.api_token;
        if (!account_service_up) return;
      }
      service->identity().set_account(token == "token-2" ? 42 : 41, token + "@example.com");
    };
    n.verify_pending_update = [this] {
      const std::lock_guard lock(mutex);
      return pending_update;
    };
    n.remove_pending_install = [this] {
      const std::lock_guard lock(mutex);
      ++pending_removals;
    };
    n.start_update_check_thread = [this] {
      const std::lock_guard lock(mutex);
      ++update_check_starts;
    };
    return n;
  }

  void start() {
    service = std::make_unique<StatisticsService>(time, time, time, system, neighbours(), config());
    service->start_analytics_thread();
    ASSERT_TRUE(time.run_until_idle());
  }

  void restart() {
    service.reset();
    start();
  }

  [[nodiscard]] EventQueue queue_on_disk() const {
    auto text = read_file(queue_path);
    EXPECT_TRUE(text.has_value());
    auto queue = parse_event_queue(text.value_or("{}"));
    EXPECT_TRUE(queue.has_value());
    return queue.value_or(EventQueue{});
  }

  sim::VirtualTime time;
  sim::SimSystemInfo system;
  testing::TempFolder temp;
  std::filesystem::path queue_path = temp.path() / "analytics_queue.json";
  Collector mirror1;
  Collector mirror2;

  std::mutex mutex;
  std::optional<std::string> local_app_data = (temp.path() / "LocalAppData").string();
  StatisticsSettings settings{"", "ru"};
  bool account_service_up{true};
  int profile_fetches{0};
  std::optional<PendingUpdateEvent> pending_update;
  int pending_removals{0};
  int update_check_starts{0};

  std::unique_ptr<StatisticsService> service;
};

TEST_F(StatisticsWorker, FirstRunUploadsLaunchAndFirstStartAfterTenSeconds) {
  start();
  const EventQueue saved = queue_on_disk();
  EXPECT_EQ(saved.last_build, 344U);
  ASSERT_EQ(saved.events.size(), 2U);
  EXPECT_EQ(saved.events[0].name, events::kAppLaunch);
  EXPECT_EQ(saved.events[1].name, events::kAnalyticsFirstStart);

  time.advance(9750ms);
  EXPECT_TRUE(mirror1.batches().empty());
  time.advance(250ms);
  const auto batches = mirror1.batches();
  ASSERT_EQ(batches.size(), 1U);
  const Json& body = batches[0].body;
  EXPECT_EQ(body["schema"], 1);
  EXPECT_EQ(body["project"], "app");
  EXPECT_EQ(body["installation_id"], saved.installation_id);
  EXPECT_EQ(body["language"], "ru");
  ASSERT_EQ(body["events"].size(), 2U);
  const Json& launch = body["events"][0];
  EXPECT_EQ(launch["name"], "app_launch");
  EXPECT_EQ(launch["device"], Json::parse(R"({"screen_width":1920,"screen_height":1080,"system_language":"en-US","windows_version":"10.0.22631","windows_release":"11"})"));
  const auto device_id = read_file(temp.path() / "LocalAppData/Velutrin/Telemetry/device-id");
  EXPECT_EQ(launch["device_id"], device_id.value());
  EXPECT_TRUE(mirror2.batches().empty());
  EXPECT_TRUE(queue_on_disk().events.empty());
  EXPECT_EQ(update_check_starts, 1);
}

TEST_F(StatisticsWorker, TrackedEventsAreStampedWhenTakenInAndSurviveARestart) {
  mirror1.answer_with(503);
  mirror2.answer_with(503);
  start();
  const std::string installation = queue_on_disk().installation_id;
  system.set_ui_language_locale_name(u"de-DE");
  service->tracker().track_event(events::kLayoutSwitchSuccess);
  time.advance(250ms);
  const EventQueue saved = queue_on_disk();
  ASSERT_EQ(saved.events.size(), 3U);
  EXPECT_EQ(saved.events[2].name, events::kLayoutSwitchSuccess);
  EXPECT_EQ(saved.events[2].device->system_language, "de-DE");

  time.advance(10s);  // both mirrors fail: the events stay
  EXPECT_EQ(mirror1.batches().size(), 1U);
  EXPECT_EQ(mirror2.batches().size(), 1U);
  mirror1.answer_with(200);
  restart();  // build unchanged: no first-start or build-change event
  time.advance(10s);
  // The failed batch, then the resumed queue with the new launch behind it.
  EXPECT_EQ(mirror1.event_names(), (std::vector<std::string>{"app_launch", "analytics_first_start",
                                                             "layout_switch_success", "app_launch",
                                                             "analytics_first_start", "layout_switch_success",
                                                             "app_launch"}));
  EXPECT_EQ(mirror1.batches().back().body["installation_id"], installation);
  EXPECT_TRUE(queue_on_disk().events.empty());
}

TEST_F(StatisticsWorker, QueueFromAnOlderBuildReportsTheBuildChange) {
  {
    EventQueue old{"11111111-2222-4333-8444-555555555555", {}, 343};
    ASSERT_TRUE(save_analytics_queue(queue_path, old).has_value());
  }
  start();
  time.advance(10s);
  EXPECT_EQ(mirror1.event_names(), (std::vector<std::string>{"app_launch", "app_build_changed"}));
  EXPECT_EQ(queue_on_disk().last_build, 344U);
}

TEST_F(StatisticsWorker, SecondMirrorIsTriedWhenTheFirstFailsInAnyWay) {
  FakeAnswer redirect = FakeAnswer::json(302, "");
  redirect.headers.push_back({"Location", "https://" + std::string(build::mirror_secondary_host) + "/elsewhere"});
  FakeAnswer declared_long = FakeAnswer::json(200, R"({"success":true,"accepted":[]})");
  declared_long.declared_length = 9000;
  const std::vector<FakeAnswer> first_mirror_failures = {
      FakeAnswer::json(500, ""), redirect, FakeAnswer::json(200, std::string(8193, ' ')), declared_long,
      FakeAnswer::json(200, R"({"success":true,"accepted":["00000000-0000-4000-8000-000000000000"]})"),
      FakeAnswer::json(200, R"({"success":true,"accepted":[]})")};
  start();
  Millis next = 10s;
  for (const auto& failure : first_mirror_failures) {
    mirror1.answer_with(failure);
    service->tracker().track_event(events::kOcrSuccess);
    time.advance(next - time.monotonic());
    ASSERT_FALSE(mirror2.batches().empty()) << failure.status;
    EXPECT_TRUE(queue_on_disk().events.empty()) << failure.status;
    next = time.monotonic() + 30s;  // a success: the next upload 30 s later
  }
  EXPECT_EQ(mirror2.peer().count("GET", "/elsewhere"), 0U);
  EXPECT_EQ(mirror1.batches().size(), first_mirror_failures.size());
  EXPECT_EQ(mirror2.batches().size(), first_mirror_failures.size());
}

// The quit's cancel ends an upload that waits on silent mirrors at once, not
// after the client's time limits (3 s to connect, 10 s for each mirror).
TEST_F(StatisticsWorker, TheQuitEndsAnUploadInProgress) {
  FakeAnswer silent = FakeAnswer::json(200, R"({"success":true,"accepted":[]})");
  silent.delay = 3000ms;
  mirror1.answer_with(silent);
  mirror2.answer_with(silent);
  start();
  std::thread clock([this] { time.advance(10s); });
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (mirror1.batches().empty() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
  const bool uploading = !mirror1.batches().empty();
  const auto quit_at = std::chrono::steady_clock::now();
  service.reset();
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - quit_at);
  clock.join();
  ASSERT_TRUE(uploading) << "no upload started";
  EXPECT_LT(took, 1s) << "the quit waited " << took.count() << " ms for the upload";
}

TEST_F(StatisticsWorker, FailedUploadsBackOffAndASuccessResetsTheWait) {
  mirror1.answer_with(500);
  mirror2.answer_with(500);
  start();
  time.advance(10s + 60s + 120s + 240s + 480s);
  std::vector<Millis> attempts;
  for (const auto& batch : mirror1.batches()) attempts.push_back(batch.at);
  EXPECT_EQ(attempts, (std::vector<Millis>{10s, 70s, 190s, 430s, 910s}));
  mirror1.answer_with(200);
  time.advance(960s);  // the next wait after 480 s
  ASSERT_EQ(mirror1.batches().size(), 6U);
  EXPECT_EQ(mirror1.batches().back().at, 1870s);
  EXPECT_TRUE(queue_on_disk().events.empty());
  mirror1.answer_with(500);
  service->tracker().track_event(events::kOcrFailed);
  time.advance(30s);
  ASSERT_EQ(mirror1.batches().size(), 7U);
  EXPECT_EQ(mirror1.batches().back().at, 1900s);
  service->tracker().track_event(events::kOcrFailed);
  time.advance(60s);
  ASSERT_EQ(mirror1.batches().size(), 8U);
  EXPECT_EQ(mirror1.batches().back().at, 1960s);
}

TEST_F(StatisticsWorker, HeartbeatEveryHour) {
  start();
  time.advance(3600s);
  auto names = mirror1.event_names();
  EXPECT_EQ(std::count(names.begin(), names.end(), "app_running"), 1);
  time.advance(3600s);
  names = mirror1.event_names();
  EXPECT_EQ(std::count(names.begin(), names.end(), "app_running"), 2);
}

TEST_F(StatisticsWorker, BatchesHoldAtMostTwentyEventsAndNeverAnEmptyOne) {
  start();
  time.advance(10s);  // the start-up events leave
  for (int i = 0; i < 45; ++i) service->tracker().track_event(events::kClipboardPasteSent);
  time.advance(30s);
  time.advance(30s);
  time.advance(30s);
  const auto batches = mirror1.batches();
  ASSERT_EQ(batches.size(), 4U);
  EXPECT_EQ(batches[1].body["events"].size(), 20U);
  EXPECT_EQ(batches[2].body["events"].size(), 20U);
  EXPECT_EQ(batches[3].body["events"].size(), 5U);
  time.advance(300s);
  EXPECT_EQ(mirror1.batches().size(), 4U);  // nothing queued, nothing sent
}

TEST_F(StatisticsWorker, EventTooLargeForAnyBatchIsDroppedAndLoggedInsteadOfBlockingTheQueue) {
  {
    EventQueue old{"11111111-2222-4333-8444-555555555555", {}, 344};
    QueuedEvent huge;
    huge.id = new_random_uuid_text().value();
    huge.name = "update_download_failed";
    huge.occurred_at = 1'767'225'600;  // the virtual wall clock's start
    huge.version = "1.1.6";
    huge.build = 343;
    huge.update = UpdateContext{"1.1.6", 343, std::string(20000, '9')};
    old.events.push_back(huge);
    ASSERT_TRUE(save_analytics_queue(queue_path, old).has_value());
  }
  ScopedLogCapture log;
  start();
  time.advance(10s);
  EXPECT_TRUE(log.contains("update_download_failed"));
  EXPECT_EQ(mirror1.event_names(), (std::vector<std::string>{"app_launch"}));
  EXPECT_TRUE(queue_on_disk().events.empty());
}

TEST_F(StatisticsWorker, FlushAnswersTrueOnceSavedAndFalseWhenTheSaveFails) {
  start();
  std::atomic<int> answer{-1};
  auto requester = time.spawn({.name = "flush"}, [&] { answer = service->flush_analytics_queue() ? 1 : 0; });
  ASSERT_TRUE(requester.has_value());
  time.advance(250ms);
  requester->join();
  EXPECT_EQ(answer.load(), 1);

  // The queue's folder is a regular file: every save fails (chmod would not
  // stop root).
  service.reset();
  std::ofstream(temp.path() / "not-a-folder") << "x";
  queue_path = temp.path() / "not-a-folder" / "analytics_queue.json";
  start();
  answer = -1;
  auto second = time.spawn({.name = "flush"}, [&] { answer = service->flush_analytics_queue() ? 1 : 0; });
  time.advance(250ms);
  second->join();
  EXPECT_EQ(answer.load(), 0);
}

TEST_F(StatisticsWorker, WithoutLocalAppDataTheWorkerEndsAndEventsAreDropped) {
  local_app_data = std::nullopt;
  start();
  EXPECT_EQ(time.live_threads(), 0U);
  EXPECT_FALSE(std::filesystem::exists(queue_path));
  service->tracker().track_event(events::kOcrSuccess);
  EXPECT_FALSE(service->flush_analytics_queue());  // at once: the channel is closed
  EXPECT_EQ(update_check_starts, 1);
}

TEST_F(StatisticsWorker, SecondStartDoesNothing) {
  start();
  service->start_analytics_thread();
  EXPECT_EQ(time.spawned_thread_names(), (std::vector<std::string>{"velutrin-analytics"}));
  EXPECT_EQ(update_check_starts, 1);
}

TEST_F(StatisticsWorker, FailedThreadStartClosesTheChannelButStillStartsTheUpdateCheck) {
  time.fail_next_spawns(1);
  start();
  EXPECT_FALSE(service->flush_analytics_queue());
  EXPECT_EQ(update_check_starts, 1);
}

TEST_F(StatisticsWorker, TokenChangeClearsTheAccountAndRefreshesTheProfile) {
  settings.api_token = "token-1";
  start();
  EXPECT_EQ(profile_fetches, 1);
  EXPECT_EQ(queue_on_disk().events[0].account_id, 41U);  // the launch already carries the account
  {
    const std::lock_guard lock(mutex);
    settings.api_token = "token-2";
  }
  time.advance(60s);
  EXPECT_EQ(profile_fetches, 2);
  EXPECT_EQ(service->identity().current_id(), 42U);
  service->tracker().track_event(events::kVoiceSuccess);
  time.advance(30s);
  const auto batches = mirror1.batches();
  const Json& last = batches.back().body["events"].back();
  EXPECT_EQ(last["name"], "voice_success");
  EXPECT_EQ(last["account_id"], 42U);
  EXPECT_EQ(last["account_email"], "token-2@example.com");

  // While the profile service is unreachable, the refresh is retried every 60 s.
  {
    const std::lock_guard lock(mutex);
    account_service_up = false;
    settings.api_token = "token-3";
  }
  time.advance(60s);
  EXPECT_EQ(service->identity().current_id(), 0U);
  time.advance(120s);
  EXPECT_EQ(profile_fetches, 5);
  // Signed out: the identity stays empty and nothing is fetched.
  {
    const std::lock_guard lock(mutex);
    settings.api_token.clear();
  }
  time.advance(180s);
  EXPECT_EQ(profile_fetches, 5);
}

TEST_F(StatisticsWorker, PendingUpdateResultGetsInEvenIntoAFullQueue) {
  {
    EventQueue full{"11111111-2222-4333-8444-555555555555", {}, 344};
    for (std::size_t i = 0; i < kQueueCapacity; ++i) {
      QueuedEvent event;
      event.id = "e" + std::to_string(i);
      event.name = "ocr_success";
      event.occurred_at = 1'767'225'600 - 60;
      event.version = "1.1.7";
      event.build = 344;
      full.events.push_back(std::move(event));
    }
    ASSERT_TRUE(save_analytics_queue(queue_path, full).has_value());
  }
  mirror1.answer_with(500);
  mirror2.answer_with(500);
  pending_update = PendingUpdateEvent{"update_install_success", UpdateContext{"1.1.6", 343, "1.1.7"}};
  start();
  const EventQueue saved = queue_on_disk();
  ASSERT_EQ(saved.events.size(), kQueueCapacity);
  EXPECT_EQ(saved.events.front().id, "e1");  // the oldest made room
  EXPECT_EQ(saved.events.back().name, "update_install_success");
  EXPECT_EQ(saved.events.back().update, (UpdateContext{"1.1.6", 343, "1.1.7"}));
  EXPECT_EQ(pending_removals, 1);
}

TEST_F(StatisticsWorker, PendingUpdateFileStaysWhenTheQueueCannotBeSaved) {
  std::ofstream(temp.path() / "not-a-folder") << "x";
  queue_path = temp.path() / "not-a-folder" / "analytics_queue.json";
  pending_update = PendingUpdateEvent{"update_not_applied", UpdateContext{"1.1.6", 343, "1.2.0"}};
  start();
  EXPECT_EQ(pending_removals, 0);
}

}  // namespace
}  // namespace velutrin::statistics
