// The event record, the account stamped on it and the never-waiting channel.
#include <gtest/gtest.h>

#include <atomic>
#include <regex>
#include <thread>

#include "common/json_write.h"
#include "common/strict_json.h"
#include "statistics/event_tracker.h"

namespace velutrin::statistics {
namespace {

class FixedClock final : public Clock {
 public:
  [[nodiscard]] Millis monotonic() const override { return Millis(0); }
  [[nodiscard]] WallTime wall() const override { return WallTime(std::chrono::milliseconds(1'767'225'600'900)); }
};

std::string json_of(const QueuedEvent& event) { return to_compact_json(queued_event_to_json(event)); }

TEST(QueuedEvent, FreshEventHasExactlyTheRecordedKeysAndAVersion4Id) {
  FixedClock clock;
  AccountIdentity identity;
  EventTracker tracker(clock, identity);
  const auto event = tracker.new_queued_event("layout_switch_success");
  ASSERT_TRUE(event.has_value());
  EXPECT_TRUE(std::regex_match(event->id, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
      << event->id;
  EXPECT_EQ(json_of(*event), R"({"id":")" + event->id +
                                 R"(","name":"layout_switch_success","occurred_at":1767225600,"version":"1.1.7","build":344})");
  EXPECT_NE(tracker.new_queued_event("x")->id, event->id);
  // Names of any length survive the capture.
  const std::string long_name(200, 'n');
  EXPECT_EQ(tracker.new_queued_event(long_name)->name, long_name);
  EXPECT_EQ(tracker.new_queued_event("")->name, "");
}

TEST(QueuedEvent, AccountFieldsFollowTheIdentity) {
  FixedClock clock;
  AccountIdentity identity;
  EventTracker tracker(clock, identity);
  struct Case {
    std::uint64_t id;
    std::string email;
    std::optional<std::uint64_t> want_id;
    bool want_email;
  };
  const std::string email254 = std::string(244, 'a') + "@example.c";
  ASSERT_EQ(email254.size(), 254U);
  for (const auto& c : {Case{42, email254, 42, true}, Case{42, email254 + "x", 42, false}, Case{42, "", 42, false},
                        Case{0, "a@b.c", std::nullopt, false}}) {
    identity.set_account(c.id, c.email);
    const auto event = tracker.new_queued_event("e");
    EXPECT_EQ(event->account_id, c.want_id) << c.email.size();
    EXPECT_EQ(event->account_email.has_value(), c.want_email) << c.email.size();
    if (c.want_email) {
      EXPECT_EQ(event->account_email, c.email);
    }
  }
  identity.set_account(42, "a@b.c");
  identity.set_account_id(0);
  const std::string cleared = json_of(*tracker.new_queued_event("e"));
  EXPECT_EQ(cleared.find("account"), std::string::npos) << cleared;

  // A busy identity lock never delays recording: the event goes without e-mail.
  identity.set_account(7, "a@b.c");
  {
    auto held = identity.hold_lock_for_testing();
    const auto event = tracker.new_queued_event("e");
    EXPECT_EQ(event->account_id, 7U);
    EXPECT_FALSE(event->account_email.has_value());
  }
  EXPECT_EQ(tracker.new_queued_event("e")->account_email, "a@b.c");
}

// The worker builds the record later than the event was captured: by then the
// account may have changed, and the event must still carry the one it saw.
TEST(QueuedEvent, ACapturedEventKeepsTheAccountOfItsMoment) {
  FixedClock clock;
  AccountIdentity identity;
  EventTracker tracker(clock, identity);
  identity.set_account(42, "first@example.com");
  const RecordedEvent first = tracker.record("e");
  identity.set_account(43, "second@example.com");
  const RecordedEvent second = tracker.record("e");
  identity.set_account_id(0);
  const RecordedEvent signed_out = tracker.record("e");
  identity.set_account(42, "first@example.com");  // signing in again reuses the first record
  const RecordedEvent again = tracker.record("e");
  identity.set_account_id(42);  // same id, e-mail forgotten
  const RecordedEvent forgotten = tracker.record("e");
  identity.set_account(44, "third@example.com");

  struct Case {
    const RecordedEvent* event;
    std::optional<std::uint64_t> want_id;
    std::optional<std::string> want_email;
  };
  for (const auto& c : {Case{&first, 42, "first@example.com"}, Case{&second, 43, "second@example.com"},
                        Case{&signed_out, std::nullopt, std::nullopt}, Case{&again, 42, "first@example.com"},
                        Case{&forgotten, 42, std::nullopt}}) {
    const auto event = to_queued_event(*c.event, identity);
    ASSERT_TRUE(event.has_value());
    EXPECT_EQ(event->account_id, c.want_id);
    EXPECT_EQ(event->account_email, c.want_email);
  }
  EXPECT_EQ(again.account.email_generation, first.account.email_generation);
  // A stamp the identity never gave out names no e-mail.
  EXPECT_FALSE(identity.email_of(AccountStamp{42, 1000}).has_value());
}

// Accounts changing while other threads record: every event carries an
// account as it was at one moment, never the id of one with the e-mail of
// another.
TEST(QueuedEvent, AccountChangesWhileRecordingNeverMixTwoAccounts) {
  FixedClock clock;
  AccountIdentity identity;
  EventTracker tracker(clock, identity);
  identity.set_account(1, "user1@example.com");
  std::atomic<bool> stop{false};
  std::atomic<std::uint64_t> rounds{0};
  std::thread setter([&] {
    for (std::uint64_t round = 0; !stop.load(); rounds = ++round) {
      const std::uint64_t id = round % 3;
      if (round % 5 == 4) {
        identity.set_account_id(id);
      } else {
        identity.set_account(id, "user" + std::to_string(id) + "@example.com");
      }
    }
  });
  std::vector<std::vector<RecordedEvent>> captured(3);
  std::vector<std::thread> recorders;
  for (auto& events : captured) {
    recorders.emplace_back([&tracker, &events, &rounds] {
      while (rounds.load() < 10) std::this_thread::yield();
      for (int i = 0; i < 3000; ++i) events.push_back(tracker.record("e"));
    });
  }
  for (auto& recorder : recorders) recorder.join();
  stop = true;
  setter.join();
  std::size_t with_email = 0;
  for (const auto& events : captured) {
    for (const auto& recorded : events) {
      const auto event = to_queued_event(recorded, identity);
      ASSERT_TRUE(event.has_value());
      if (!event->account_email) continue;
      ++with_email;
      ASSERT_TRUE(event->account_id.has_value());
      EXPECT_EQ(*event->account_email, "user" + std::to_string(*event->account_id) + "@example.com");
    }
  }
  EXPECT_GT(with_email, 0U);
}

TEST(QueuedEvent, ReadingIsStrict) {
  const std::string base = R"("id":"x","name":"n","occurred_at":-5,"version":"1.1.7","build":344)";
  const auto read = [](const std::string& text) {
    auto json = parse_strict_json(text);
    EXPECT_TRUE(json.has_value()) << text;
    return read_queued_event(*json, "event");
  };
  const auto full = read("{" + base +
                         R"(,"account_id":9,"account_email":null,"device":{"screen_width":1,"screen_height":2},"device_id":"d","update":{"from_version":"1.1.6","from_build":300,"target_version":"1.1.7","extra":1}})");
  ASSERT_TRUE(full.has_value()) << full.error();
  EXPECT_EQ(full->occurred_at, -5);
  EXPECT_FALSE(full->account_email.has_value());  // null counts as absent
  EXPECT_EQ(full->update->from_build, 300U);
  EXPECT_EQ(json_of(*full).find("null"), std::string::npos);

  for (const std::string& bad : std::vector<std::string>{"{" + base + R"(,"acount_id":9})",                       // misspelt key
                                R"({"id":"x","name":"n","occurred_at":1,"version":"v"})",  // no build
                                "{" + base + R"(,"device":{"screen_widht":1}})",          // unknown device key
                                "{" + base + R"(,"update":{"from_version":"a","from_build":1}})",
                                "{" + base + R"(,"account_id":-1})", R"({"id":"x","name":"n","occurred_at":1,"version":"v","build":1.5})"}) {
    EXPECT_FALSE(read(bad).has_value()) << bad;
  }
}

// What the reader accepts, the writer writes back in the same shape: the
// queue is read and saved many times over, and nothing may fall away.
TEST(QueuedEvent, EveryAcceptedShapeIsWrittenBackAsRead) {
  const std::string base = R"({"id":"x","name":"n","occurred_at":-5,"version":"1.1.7","build":344)";
  for (const std::string& tail : {std::string("}"), std::string(R"(,"device":{}})"),
                                  std::string(R"(,"device":{"screen_width":1}})"),
                                  std::string(R"(,"device":{"screen_height":2}})"),
                                  std::string(R"(,"device":{"screen_width":1,"screen_height":2,"system_language":"ru-RU"}})"),
                                  std::string(R"(,"account_id":9,"device_id":"d"})")}) {
    const std::string text = base + tail;
    const auto event = read_queued_event(parse_strict_json(text).value(), "event");
    ASSERT_TRUE(event.has_value()) << text << ": " << event.error();
    EXPECT_EQ(json_of(*event), text);
  }
}

TEST(EventTracker, EventsBeforeTheChannelExistsAreDiscardedForGood) {
  FixedClock clock;
  AccountIdentity identity;
  EventTracker tracker(clock, identity);
  tracker.track_event("early");
  auto channel = std::make_shared<AnalyticsChannel>();
  ASSERT_TRUE(tracker.publish_channel(channel));
  EXPECT_FALSE(tracker.publish_channel(std::make_shared<AnalyticsChannel>()));
  tracker.track_event_with_update("update_download_started", UpdateContext{"1.1.6", 300, "1.1.7"});
  auto first = channel->try_receive();
  ASSERT_TRUE(first.has_value());
  const QueuedEvent event = *to_queued_event(std::get<RecordedEvent>(*first), identity);
  EXPECT_EQ(event.name, "update_download_started");
  EXPECT_EQ(event.update, (UpdateContext{"1.1.6", 300, "1.1.7"}));
  EXPECT_FALSE(channel->try_receive().has_value());
}

TEST(AnalyticsChannel, FullOrClosedChannelRefusesAtOnce) {
  AnalyticsChannel channel;
  for (std::size_t i = 0; i < kAnalyticsChannelCapacity; ++i) {
    RecordedEvent event;
    event.set_name(std::to_string(i));
    ASSERT_TRUE(channel.try_send(std::move(event))) << i;
  }
  EXPECT_FALSE(channel.try_send(RecordedEvent{}));
  EXPECT_EQ(std::get<RecordedEvent>(*channel.try_receive()).name(), "0");
  EXPECT_TRUE(channel.try_send(RecordedEvent{}));  // one slot free again
  channel.close();
  EXPECT_FALSE(channel.try_send(RecordedEvent{}));
}

// Many threads recording at once: nothing below the bound is lost, each
// thread's events arrive in order, and above the bound the rest is dropped.
TEST(AnalyticsChannel, ConcurrentRecordingLosesNothingBelowTheBoundAndKeepsPerThreadOrder) {
  FixedClock clock;
  AccountIdentity identity;
  EventTracker tracker(clock, identity);
  auto channel = std::make_shared<AnalyticsChannel>();
  tracker.publish_channel(channel);
  constexpr int kThreads = 8;
  const int per_thread = static_cast<int>(kAnalyticsChannelCapacity) / kThreads + 40;  // exceeds the bound
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      while (!go.load()) std::this_thread::yield();
      for (int i = 0; i < per_thread; ++i) tracker.track_event(std::to_string(t) + ":" + std::to_string(i));
    });
  }
  go = true;
  for (auto& thread : threads) thread.join();
  std::vector<int> last(kThreads, -1);
  std::size_t received = 0;
  while (auto message = channel->try_receive()) {
    const std::string name(std::get<RecordedEvent>(*message).name());
    const int thread = std::stoi(name.substr(0, name.find(':')));
    const int index = std::stoi(name.substr(name.find(':') + 1));
    EXPECT_GT(index, last[static_cast<std::size_t>(thread)]);
    last[static_cast<std::size_t>(thread)] = index;
    ++received;
  }
  EXPECT_EQ(received, kAnalyticsChannelCapacity);
}

}  // namespace
}  // namespace velutrin::statistics
