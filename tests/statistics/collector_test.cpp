// Batches and acknowledgements of the collector protocol.
#include <gtest/gtest.h>

#include "common/build_settings.h"
#include "common/strict_json.h"
#include "statistics/collector.h"
#include "statistics/settings_source.h"

namespace velutrin::statistics {
namespace {

// The padding is a run of nines in the update context, so each unit adds one byte to the
// serialized event. With no padding the event has no update context at all.
QueuedEvent event_named(std::string id, std::size_t padding = 0) {
  QueuedEvent event;
  event.id = std::move(id);
  event.name = "app_running";
  event.occurred_at = 1'767'225'600;
  event.version = "1.1.7";
  event.build = 344;
  if (padding > 0) event.update = UpdateContext{"1.1.6", 343, std::string(padding, '9')};
  return event;
}

// Of the 25 queued events the first 20 are taken, starting at the front of the queue. The expected
// prefix fixes both the key order and the absence of spaces.
TEST(AnalyticsBatch, BodyIsCompactWithKeysInOrderAndAtMostTwentyEvents) {
  EventQueue queue{"11111111-2222-4333-8444-555555555555", {}, 344};
  for (int i = 0; i < 25; ++i) queue.events.push_back(event_named("id" + std::to_string(i)));
  const AnalyticsBatch batch = build_analytics_batch(queue, "ru");
  ASSERT_EQ(batch.events.size(), kBatchMaxEvents);
  EXPECT_EQ(batch.events.front().id, "id0");
  EXPECT_TRUE(batch.body.starts_with(
      R"({"schema":1,"project":"app","installation_id":"11111111-2222-4333-8444-555555555555","language":"ru","events":[{"id":"id0","name":"app_running")"))
      << batch.body.substr(0, 200);
  // The body must be exactly what its own event list serializes to, since the acknowledgement is
  // later checked against that list.
  EXPECT_EQ(batch.body, analytics_batch_body(queue.installation_id, "ru", batch.events));
  EXPECT_TRUE(parse_strict_json(batch.body).has_value());
}

// The padding alone is 20 * 850 = 17000 bytes, so here the byte limit ends the batch before the
// event limit does.
TEST(AnalyticsBatch, NewestEventsAreLeftOutUntilTheBodyFits) {
  EventQueue queue{"11111111-2222-4333-8444-555555555555", {}, 344};
  for (int i = 0; i < 20; ++i) queue.events.push_back(event_named("id" + std::to_string(i), 850));
  const AnalyticsBatch batch = build_analytics_batch(queue, "en");
  EXPECT_LE(batch.body.size(), kBatchMaxBodyBytes);
  EXPECT_LT(batch.events.size(), 20U);
  EXPECT_GT(batch.events.size(), 10U);
  // The batch plus the next queued event must go over the limit, which shows that the batch did
  // not stop earlier than it had to.
  std::vector<QueuedEvent> one_more(queue.events.begin(), queue.events.begin() + static_cast<std::ptrdiff_t>(batch.events.size() + 1));
  EXPECT_GT(analytics_batch_body(queue.installation_id, "en", one_more).size(), kBatchMaxBodyBytes);
  EXPECT_EQ(batch.body, analytics_batch_body(queue.installation_id, "en", batch.events));
}

// Dropping stops at the first event that would fit alone: "huge" and "also-huge" go, "fine" ends
// the search, and "later-huge" stays queued behind it. The result holds the names of the dropped
// events, not their ids, hence "app_running" twice.
TEST(AnalyticsBatch, EventsTooLargeToSendAloneAreDroppedFromTheFront) {
  EventQueue queue{"11111111-2222-4333-8444-555555555555", {}, 344};
  queue.events = {event_named("huge", 20000), event_named("also-huge", 17000), event_named("fine"),
                  event_named("later-huge", 20000)};
  EXPECT_EQ(drop_unsendable_events(queue, "en"), (std::vector<std::string>{"app_running", "app_running"}));
  ASSERT_EQ(queue.events.size(), 2U);
  EXPECT_EQ(queue.events[0].id, "fine");
  const AnalyticsBatch batch = build_analytics_batch(queue, "en");
  ASSERT_EQ(batch.events.size(), 1U);  // the later huge one waits for its own turn
  EXPECT_EQ(batch.events[0].id, "fine");
}

// A reply counts only if success is the JSON value true and accepted is a non-empty list of ids
// from this batch. Other keys, such as stored, are ignored, but a repeated key makes the reply
// invalid.
TEST(AnalyticsAck, OnlyAValidAcknowledgementOfThisBatchIsAccepted) {
  const std::vector<QueuedEvent> events = {event_named("a"), event_named("b")};
  struct Case {
    const char* body;
    // Empty when the reply is refused as a whole: one foreign id such as "zzz" also voids the "a"
    // beside it. Otherwise the ids keep the order of the reply, as in "b", "a".
    std::optional<std::vector<std::string>> accepted;
  };
  using Ids = std::vector<std::string>;
  for (const auto& c : {Case{R"({"success":true,"accepted":["a"]})", Ids{"a"}},
                        Case{R"({"success":true,"accepted":["b","a"],"stored":2})", Ids{"b", "a"}},
                        Case{R"({"success":false,"accepted":["a"]})", std::nullopt},
                        Case{R"({"success":true,"accepted":[]})", std::nullopt},
                        Case{R"({"success":true,"accepted":["a","zzz"]})", std::nullopt},
                        Case{R"({"success":true})", std::nullopt}, Case{R"({"accepted":["a"]})", std::nullopt},
                        Case{R"({"success":true,"success":true,"accepted":["a"]})", std::nullopt},
                        Case{R"({"success":"true","accepted":["a"]})", std::nullopt},
                        Case{R"({"success":true,"accepted":[1]})", std::nullopt}, Case{"ok", std::nullopt},
                        Case{"", std::nullopt}}) {
    EXPECT_EQ(parse_analytics_ack(c.body, events), c.accepted) << c.body;
  }
}

// The hosts are taken from the build settings, so a changed host needs no change here; the scheme,
// the path and the order of primary before secondary are fixed.
TEST(AnalyticsCollector, UrlsAreTheTwoMirrorsOverHttpsInOrder) {
  const auto urls = analytics_collector_urls();
  ASSERT_EQ(urls.size(), 2U);
  EXPECT_EQ(urls[0], "https://" + std::string(build::mirror_primary_host) + "/api/analytics/collect.php");
  EXPECT_EQ(urls[1], "https://" + std::string(build::mirror_secondary_host) + "/api/analytics/collect.php");
}

// The settings as the worker sees them come from the reader it was given, read
// again at every call.
TEST(StatisticsSettings, TheNeighboursReadTheGivenSettingsAtEveryCall) {
  // Hands out whatever config holds at the moment of the call, so the test can change the settings
  // between two loads.
  struct Reader final : config::SettingsReader {
    config::AppConfig load() const override { return config; }
    config::AppConfig config;
  } reader;
  reader.config.general.api_token = "token-1";
  reader.config.general.ui_language = "de";
  // The neighbours refer to the reader instead of keeping a snapshot: the language set to "es"
  // after this line is seen by the next load. The reader must therefore outlive them.
  const StatisticsNeighbours neighbours = default_statistics_neighbours(reader);
  EXPECT_EQ(neighbours.load_settings().api_token, "token-1");
  reader.config.general.ui_language = "es";
  EXPECT_EQ(neighbours.load_settings().ui_language, "es");
}

// LOCALAPPDATA is taken as it is, an empty value included.
TEST(StatisticsSettings, LocalAppDataComesFromTheGivenEnvironment) {
  // Answers for LOCALAPPDATA alone; other variables, the executable path and the known folders are
  // reported as absent.
  struct Environment final : platform::Environment {
    std::optional<std::string> variable(std::string_view name) const override {
      if (name == "LOCALAPPDATA") return value;
      return std::nullopt;
    }
    std::optional<std::filesystem::path> executable_path() const override { return std::nullopt; }
    std::optional<std::filesystem::path> known_folder(platform::KnownFolder) const override { return std::nullopt; }
    std::optional<std::string> value;
  } environment;
  // Unset and empty are kept apart: the first gives no value, the second an empty string.
  EXPECT_EQ(local_app_data_from(environment), std::nullopt);
  environment.value = "";
  EXPECT_EQ(local_app_data_from(environment), "");
}

}  // namespace
}  // namespace velutrin::statistics
