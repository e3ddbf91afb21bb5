// The persistent queue: loading with fallbacks, crash-safe saving, bounds.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "common/file_read.h"
#include "statistics/event_queue.h"
#include "statistics/event_tracker.h"
#include "temp_folder.h"

namespace velutrin::statistics {
namespace {

// Has to be a well-formed UUID, since the loader rejects a file whose installation id is not one.
constexpr const char* kInstallation = "11111111-2222-4333-8444-555555555555";

// Each event gets a fresh random id, so tests can tell events with the same name and time apart.
QueuedEvent event_at(std::int64_t occurred_at, std::string name = "e") {
  QueuedEvent event;
  event.id = new_random_uuid_text().value();
  event.name = std::move(name);
  event.occurred_at = occurred_at;
  event.version = "1.1.7";
  event.build = 344;
  return event;
}

// Replaces any earlier content. Binary mode keeps the byte count exact, which the size limit test
// relies on.
void write_text(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Writes the JSON by hand instead of through the saver, so the loading tests do not depend on
// saving. With two events their ids are e0 and e1.
std::string queue_text(const std::string& id, int events, std::uint32_t last_build) {
  std::string text = R"({"installation_id":")" + id + R"(","events":[)";
  for (int i = 0; i < events; ++i) {
    if (i > 0) text += ",";
    text += R"({"id":"e)" + std::to_string(i) + R"(","name":"n","occurred_at":1,"version":"1.1.7","build":344})";
  }
  return text + R"(],"last_build":)" + std::to_string(last_build) + "}";
}

class EventQueueFiles : public ::testing::Test {
 protected:
  // Must stay the first member: the paths below are built from it, and members are initialized in
  // the order of declaration.
  testing::TempFolder temp;
  std::filesystem::path path = temp.path() / "analytics_queue.json";
  std::filesystem::path backup = temp.path() / "analytics_queue.json.bak";
  std::filesystem::path temporary = temp.path() / "analytics_queue.json.tmp";
};

// The backup written beforehand is a leftover that a successful save has to clear away. The start
// and the end of the text fix the key order and the compact form, and loading it back must give an
// equal queue.
TEST_F(EventQueueFiles, SaveLeavesOnlyTheMainFileWithCompactJsonReadableByTheUserOnly) {
  EventQueue queue{kInstallation, {event_at(5, "app_launch")}, 344};
  write_text(backup, "old");
  ASSERT_TRUE(save_analytics_queue(path, queue).has_value());
  EXPECT_FALSE(std::filesystem::exists(backup));
  EXPECT_FALSE(std::filesystem::exists(temporary));
  const std::string text = read_file(path).value();
  EXPECT_TRUE(text.starts_with(R"({"installation_id":"11111111-2222-4333-8444-555555555555","events":[{"id":")"));
  EXPECT_TRUE(text.ends_with(R"(,"name":"app_launch","occurred_at":5,"version":"1.1.7","build":344}],"last_build":344})"));
  EXPECT_EQ(load_analytics_queue(path), queue);
#ifndef _WIN32
  const auto permissions = std::filesystem::status(path).permissions();
  EXPECT_EQ(permissions & (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
            std::filesystem::perms::none);
#endif
}

TEST_F(EventQueueFiles, LoaderFallsBackToTheBackupAndThenToANewQueue) {
  const std::string other = "aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee";
  // The backup has a different installation id, so the id of the loaded queue tells which of the
  // two files was used.
  write_text(backup, queue_text(other, 2, 343));
  struct Case {
    std::string main;
    std::string want_id;
  };
  // Builds a valid file of exactly the given size: the 2 taken off are the closing quote and
  // brace, and the filler sits under a key the loader does not know and skips.
  const auto padded = [](std::size_t total) {
    const std::string head = R"({"installation_id":")" + std::string(kInstallation) + R"(","last_build":1,"pad":")";
    return head + std::string(total - head.size() - 2, 'p') + "\"}";
  };
  const std::string exact = padded(kQueueFileMaxBytes);
  const std::string over = padded(kQueueFileMaxBytes + 1);
  // One event without its build makes the whole main file unusable, not just that event; so do a
  // malformed installation id and cut-off JSON. Unknown keys and a missing event list do no harm.
  for (const auto& c :
       {Case{queue_text(kInstallation, 3, 344), kInstallation},
        Case{R"({"installation_id":")" + std::string(kInstallation) + R"(","events":[{"id":"a","name":"n","occurred_at":1,"version":"v"}]})", other},
        Case{R"({"installation_id":"not-a-uuid","events":[]})", other}, Case{"{", other},
        Case{R"({"installation_id":")" + std::string(kInstallation) + R"(","unknown":[1,2]})", kInstallation}}) {
    write_text(path, c.main);
    const auto loaded = load_analytics_queue(path);
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->installation_id, c.want_id) << c.main.substr(0, 120);
  }
  EXPECT_EQ(load_analytics_queue(path)->last_build, 0U);  // the extra-key file, missing last_build

  // Exactly the size limit is read; one byte more falls back to the backup.
  write_text(path, exact);
  EXPECT_EQ(load_analytics_queue(path)->installation_id, kInstallation);
  write_text(path, over);
  EXPECT_EQ(load_analytics_queue(path)->installation_id, other);

  // Neither usable: a new queue, and nothing touched on disk.
  write_text(backup, "garbage");
  // The main file is still the oversized one from above, so with the backup now garbage both
  // sources fail.
  const auto fresh = load_analytics_queue(path);
  EXPECT_NE(fresh->installation_id, kInstallation);
  EXPECT_TRUE(fresh->events.empty());
  EXPECT_EQ(fresh->last_build, 0U);
  EXPECT_EQ(read_file(backup).value(), "garbage");
}

// A missing installation id is not treated like a malformed one: the file stays in use, here with
// its last build of 344, and only the id is made anew.
TEST_F(EventQueueFiles, MissingInstallationIdGetsANewOne) {
  write_text(path, R"({"events":[],"last_build":344})");
  const auto loaded = load_analytics_queue(path);
  EXPECT_EQ(loaded->installation_id.size(), 36U);
  EXPECT_EQ(loaded->last_build, 344U);
}

TEST_F(EventQueueFiles, CrashStatesOfASaveAreRecovered) {
  // Crashed after moving the old file aside: backup and temporary only.
  write_text(backup, queue_text(kInstallation, 1, 343));
  write_text(temporary, "{\"partial");
  // The build 343 can only come from the backup; the partial temporary file is not used as a
  // source.
  EXPECT_EQ(load_analytics_queue(path)->last_build, 343U);
  // Crashed before removing the backup: the new main file wins; the next save removes the backup.
  write_text(path, queue_text(kInstallation, 2, 344));
  auto queue = load_analytics_queue(path).value();
  // Two events show that the main file was read, since the backup has one.
  EXPECT_EQ(queue.events.size(), 2U);
  ASSERT_TRUE(save_analytics_queue(path, queue).has_value());
  EXPECT_FALSE(std::filesystem::exists(backup));
  EXPECT_FALSE(std::filesystem::exists(temporary));
}

TEST_F(EventQueueFiles, SaveIntoAMissingFolderFailsAndKeepsTheQueue) {
  // A regular file stands where the folder should be, so the folder cannot be created whatever
  // rights the test runs with.
  write_text(temp.path() / "file", "x");
  EventQueue queue{kInstallation, {event_at(1)}, 344};
  // Saving may shorten the queue it is given, so the copy shows that a failed save leaves it as it
  // was.
  const EventQueue before = queue;
  EXPECT_FALSE(save_analytics_queue(temp.path() / "file" / "analytics_queue.json", queue).has_value());
  EXPECT_EQ(queue, before);
}

#ifndef _WIN32
// A link planted at a name the save writes through (the fixed temporary name
// of older versions, or the queue file itself) is replaced or removed; the
// file it points at is never written.
TEST_F(EventQueueFiles, SaveNeverWritesThroughAPlantedLink) {
  const std::filesystem::path victim = temp.path() / "victim";
  for (const auto& planted : {temporary, path, backup}) {
    write_text(victim, "untouched");
    // An earlier round leaves a regular file at the queue path, and a link cannot be created over
    // an existing name.
    std::filesystem::remove(planted);
    std::filesystem::create_symlink(victim, planted);
    EventQueue queue{kInstallation, {event_at(5)}, 344};
    ASSERT_TRUE(save_analytics_queue(path, queue).has_value()) << planted;
    EXPECT_EQ(read_file(victim).value(), "untouched") << planted;
    // The queue path must end up as a file of its own. Reading it back alone would not show this,
    // since a read follows a link.
    EXPECT_FALSE(std::filesystem::is_symlink(path)) << planted;
    EXPECT_EQ(load_analytics_queue(path)->events.size(), 1U) << planted;
  }
}


// Opening a FIFO for reading waits for a writer: a queue or backup that is
// one would stop the statistics worker at start.
TEST_F(EventQueueFiles, SpecialFilesAtTheQueuePathsAreNotRead) {
  // Both names become FIFOs, so neither the main file nor the fallback may be opened for a
  // blocking read; a failure here would show as a hang.
  ASSERT_EQ(std::system(("mkfifo '" + path.string() + "' '" + backup.string() + "'").c_str()), 0);
  const auto loaded = load_analytics_queue(path);
  ASSERT_TRUE(loaded.has_value());
  EXPECT_TRUE(loaded->events.empty());
  std::filesystem::remove(path);
  // Reading /dev/zero does not reach an end, and the link hides it, so the kind of the link's
  // target has to be checked. The backup is still a FIFO.
  std::filesystem::create_symlink("/dev/zero", path);
  EXPECT_TRUE(load_analytics_queue(path)->events.empty());
}
#endif

// A full queue with long e-mails would exceed what the loader accepts; the
// writer drops the oldest events so that the next start still reads it.
TEST_F(EventQueueFiles, FullQueueWithLongEmailsStaysLoadable) {
  EventQueue queue{kInstallation, {}, 344};
  for (std::size_t i = 0; i < kQueueCapacity; ++i) {
    QueuedEvent event = event_at(static_cast<std::int64_t>(i), "layout_switch_success");
    event.account_id = 42;
    // 244 characters plus the 10 of "@example.c" make an address of 254.
    event.account_email = std::string(244, 'm') + "@example.c";
    event.device = DeviceInfo{1920, 1080, "ru-RU", "10.0.22631", "11"};
    event.device_id = kInstallation;
    queue.events.push_back(std::move(event));
  }
  // Taken before the save, which removes events from the front; the newest one at the back must
  // survive.
  const auto newest = queue.events.back().id;
  ASSERT_TRUE(save_analytics_queue(path, queue).has_value());
  EXPECT_LE(std::filesystem::file_size(path), kQueueFileMaxBytes);
  // The save shortens the queue in memory too, so memory and file agree afterwards. The lower
  // bound guards against dropping far more than the size limit needs.
  EXPECT_LT(queue.events.size(), kQueueCapacity);
  EXPECT_GT(queue.events.size(), kQueueCapacity / 2);
  const auto loaded = load_analytics_queue(path).value();
  EXPECT_EQ(loaded.installation_id, kInstallation);
  EXPECT_EQ(loaded.events.back().id, newest);
  EXPECT_EQ(loaded.events.size(), queue.events.size());
}

TEST(EventQueue, PushPruneAndRemoveKeepTheBoundsAndTheOrder) {
  EventQueue queue{kInstallation, {}, 0};
  const std::int64_t now = 1'800'000'000;
  // Both ends of the window are inclusive: 1,209,600 seconds (14 days) back and 300 seconds ahead
  // are kept, and one second beyond either is pruned. Five events go in and three remain.
  for (const std::int64_t at : {now - 1'209'601, now - 1'209'600, now, now + 300, now + 301}) {
    push_queued_event(queue, event_at(at));
  }
  prune_queued_events(queue, now);
  ASSERT_EQ(queue.events.size(), 3U);
  EXPECT_EQ(queue.events[0].occurred_at, now - 1'209'600);
  EXPECT_EQ(queue.events[2].occurred_at, now + 300);

  // An acknowledged id that is not in the queue is ignored, so only the middle event goes.
  const std::vector<std::string> acknowledged{queue.events[1].id, "unknown"};
  // Copied as a string before the removal, which may move the remaining events within the vector.
  const auto kept_first = queue.events[0].id;
  remove_acknowledged_events(queue, acknowledged);
  ASSERT_EQ(queue.events.size(), 2U);
  EXPECT_EQ(queue.events[0].id, kept_first);

  EventQueue big{kInstallation, {}, 0};
  // The oldest of these is 11,999 seconds old, well inside the time window, so only the capacity
  // can shorten the queue. The excess is cut from the back, and the front event stays.
  for (int i = 0; i < 12000; ++i) big.events.push_back(event_at(now - i));
  const auto first = big.events.front().id;
  prune_queued_events(big, now);
  ASSERT_EQ(big.events.size(), kQueueCapacity);
  EXPECT_EQ(big.events.front().id, first);
  // A full queue refuses the new event and reports false; it does not make room by dropping an
  // older one.
  EXPECT_FALSE(push_queued_event(big, event_at(now)));
  EXPECT_EQ(big.events.size(), kQueueCapacity);
}

}  // namespace
}  // namespace velutrin::statistics
