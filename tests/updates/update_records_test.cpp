// The update files and records: the pending-install verdict at start-up, the
// reminder file, and the status exactly as the pages receive it.
#include <gtest/gtest.h>

#include <climits>
#include <fstream>

#include "common/file_read.h"
#include "common/json_write.h"
#include "temp_folder/temp_folder.h"
#include "updates/update_records.h"
#include "updates/update_service.h"
#include "updates/update_status.h"
#include "updates/version_triple.h"

namespace velutrin::updates {
namespace {

// Pins the text forms of the update state: the pending-install record, the reminder, the log and
// the status JSON, together with the version comparison behind them. Most tests put literal text
// into a temporary folder, call the reader and compare the result; the writers are checked by
// their exact output or by reading it back. The readers leave the pending record in place, and a
// missing reminder means one that is due. This helper writes in binary and truncates, so the bytes
// are the same on every platform and a second write replaces the first.
void write_text(const std::filesystem::path& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// The target goes into the JSON unescaped, so it must not contain quotes or backslashes. The
// version 1.1.6 and build 340 are the values the verdict is compared with.
std::string pending_with_target(std::string_view target) {
  return R"({"context":{"from_version":"1.1.6","from_build":340,"target_version":")" + std::string(target) + R"("}})";
}

TEST(PendingUpdate, TheRunningVersionDecidesWhetherTheTargetTookEffect) {
  struct Case {
    std::string target;
    std::optional<std::string> event;
  };
  // The running version is 1.1.7. A target equal to it or older counts as installed, a newer one
  // as not applied. A target that is not three plain numbers is also not applied; 4294967296 is
  // 2^32, one more than 32 bits can hold.
  const std::vector<Case> cases{
      {"1.1.7", "update_install_success"}, {"1.1.6", "update_install_success"},
      {"0.9.99", "update_install_success"}, {"1.1.8", "update_not_applied"},
      {"1.2.0", "update_not_applied"},     {"1.1", "update_not_applied"},
      {"1.1.7.1", "update_not_applied"},   {"1.1.8-beta", "update_not_applied"},
      {"1..7", "update_not_applied"},      {"1.1.x", "update_not_applied"},
      {" 1.1.7", "update_not_applied"},    {"4294967296.0.0", "update_not_applied"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    // A new folder for each row, because the record is not removed by the check.
    const test_support::TempFolder folder;
    const UpdateFiles files{folder.path()};
    write_text(files.pending_install_path(), pending_with_target(c.target));
    const auto verdict = verify_pending_update(files, "1.1.7");
    ASSERT_TRUE(verdict.has_value());
    EXPECT_EQ(verdict->event_name, *c.event);
    EXPECT_EQ(verdict->context.from_version, "1.1.6");
    EXPECT_EQ(verdict->context.from_build, 340U);
    EXPECT_EQ(verdict->context.target_version, c.target);
    // The record stays until the caller has queued the event.
    EXPECT_TRUE(std::filesystem::exists(files.pending_install_path()));
  }
}

TEST(PendingUpdate, ARecordThatCannotBeReadGivesNoEventAndStays) {
  // In order: no build number, a negative one, a fractional one, no context, and text that is not
  // JSON.
  const std::vector<std::string> bodies{
      R"({"context":{"from_version":"1.1.6","target_version":"1.1.7"}})",
      R"({"context":{"from_version":"1.1.6","from_build":-1,"target_version":"1.1.7"}})",
      R"({"context":{"from_version":"1.1.6","from_build":344.5,"target_version":"1.1.7"}})",
      R"({"other":1})",
      "not json",
  };
  for (const auto& body : bodies) {
    SCOPED_TRACE(body);
    const test_support::TempFolder folder;
    const UpdateFiles files{folder.path()};
    write_text(files.pending_install_path(), body);
    EXPECT_FALSE(verify_pending_update(files, "1.1.7").has_value());
    EXPECT_TRUE(std::filesystem::exists(files.pending_install_path()));
  }
  // No record at all, the usual case at start-up, gives the same empty answer.
  const test_support::TempFolder empty;
  EXPECT_FALSE(verify_pending_update(UpdateFiles{empty.path()}, "1.1.7").has_value());
}

TEST(PendingUpdate, ExtraKeysBesideTheContextAreIgnoredAndTheWrittenFormReadsBack) {
  const statistics::UpdateContext context{"1.1.7", 344, "1.1.8"};
  EXPECT_EQ(pending_install_json(context),
            R"({"context":{"from_version":"1.1.7","from_build":344,"target_version":"1.1.8"}})");
  // Unknown keys are accepted both beside the context and inside it. The reminder file is stricter
  // and refuses them.
  const auto read = parse_pending_install(R"({"note":"x","context":{"from_version":"1.1.7","from_build":344,"target_version":"1.1.8","more":true}})");
  ASSERT_TRUE(read.has_value()) << read.error();
  EXPECT_EQ(*read, context);
}

TEST(Reminder, ReadsAMissingFileAsDueAndRejectsAnythingButTheOneKey) {
  const test_support::TempFolder folder;
  const auto path = folder.path() / "update-reminder.json";
  // Has to run before the loop below creates the file.
  ASSERT_EQ(read_update_reminder(path), std::int64_t{0});
  // An empty value means the text must be refused.
  struct Case {
    std::string text;
    std::optional<std::int64_t> value;
  };
  // A negative time is still a valid integer and is returned as it stands; a string, a fraction or
  // a second key is refused.
  const std::vector<Case> cases{
      {R"({"next_popup_at":1700000000})", 1700000000},
      {R"({"next_popup_at":-5})", -5},
      {R"({"next_popup_at":1700000000,"extra":1})", std::nullopt},
      {R"({"next_popup_at":"1700000000"})", std::nullopt},
      {R"({"next_popup_at":1.5})", std::nullopt},
      {R"({})", std::nullopt},
      {"garbage", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    write_text(path, c.text);
    const auto read = read_update_reminder(path);
    if (c.value) {
      ASSERT_TRUE(read.has_value()) << read.error();
      EXPECT_EQ(*read, *c.value);
    } else {
      EXPECT_FALSE(read.has_value());
    }
  }
}

TEST(Reminder, WritesOneDayAheadSaturatingAndReadsBack) {
  const test_support::TempFolder folder;
  const auto path = folder.path() / "update-reminder.json";
  // One day is 86400 seconds, so 1000 becomes 87400, and the call returns the time it stored.
  ASSERT_EQ(write_update_reminder(path, 1'000), std::int64_t{87'400});
  EXPECT_EQ(read_file(path).value_or(""), R"({"next_popup_at":87400})");
  // Adding a day here would overflow, so the result stops at the largest value, which must also
  // survive being read back.
  ASSERT_EQ(write_update_reminder(path, INT64_MAX - 10), INT64_MAX);
  EXPECT_EQ(read_update_reminder(path), INT64_MAX);
}

TEST(Reminder, AFailedReplaceKeepsNoTemporaryFileBehind) {
  const test_support::TempFolder folder;
  const auto path = folder.path() / "update-reminder.json";
  // A folder that is not empty cannot be replaced by a file, so the last step of the write fails.
  std::filesystem::create_directories(path / "occupied");
  EXPECT_FALSE(write_update_reminder(path, 1'000).has_value());
  std::vector<std::filesystem::path> left;
  // The listing is not recursive: the blocking folder itself is the one expected entry, and a
  // forgotten temporary file would be a second.
  for (const auto& entry : std::filesystem::directory_iterator(folder.path())) left.push_back(entry.path().filename());
  ASSERT_EQ(left.size(), 1U);
  EXPECT_EQ(left[0], "update-reminder.json");
}

TEST(UpdateStatusJson, AFreshStatusWritesEveryKeyInOrderWithNulls) {
  const test_support::TempFolder folder;
  UpdateSettings settings;
  settings.version = "1.1.7";
  settings.build = 344;
  settings.files.runtime_dir = folder.path();
  // Without a program path the install directory is empty, and without a reminder file
  // remind_after is null.
  UpdateStatus status = new_update_status(settings, std::nullopt);
  EXPECT_EQ(to_compact_json(update_status_to_json(status)),
            R"({"state":"idle","current_version":"1.1.7","current_build":344,"available_version":null,)"
            R"("checked_at":null,"downloaded":0,"total":null,"install_directory":"","remind_after":null})");

  // A stored reminder above 0 is carried; 0 or less is not.
  write_text(settings.files.reminder_path(), R"({"next_popup_at":1700000000})");
  // Each new status reads the reminder file again, so rewriting the file is enough to change the
  // result.
  EXPECT_EQ(new_update_status(settings, std::nullopt).remind_after, std::int64_t{1700000000});
  write_text(settings.files.reminder_path(), R"({"next_popup_at":0})");
  EXPECT_FALSE(new_update_status(settings, std::nullopt).remind_after.has_value());
  // The install directory is the folder that holds the program.
  const auto with_folder = new_update_status(settings, folder.path() / "velutrin.exe");
  EXPECT_EQ(with_folder.install_directory, folder.path().string());
}

TEST(VersionTriple, OnlyStrictlyNewerThreePartVersionsAreUpdates) {
  EXPECT_TRUE(is_newer_version("1.1.8", "1.1.7"));
  // The parts are compared as numbers: 10 is above 9, although as text "1.10.0" sorts before
  // "1.9.9".
  EXPECT_TRUE(is_newer_version("1.10.0", "1.9.9"));
  EXPECT_TRUE(is_newer_version("2.0.0", "1.99.99"));
  EXPECT_FALSE(is_newer_version("1.1.7", "1.1.7"));
  EXPECT_FALSE(is_newer_version("1.1.6", "1.1.7"));
  // A candidate that is not three plain numbers is never newer; a suffix, a leading sign or empty
  // text all end in no update.
  EXPECT_FALSE(is_newer_version("1.1.8-beta", "1.1.7"));
  EXPECT_FALSE(is_newer_version("+1.1.8", "1.1.7"));
  EXPECT_FALSE(is_newer_version("", "1.1.7"));
}

TEST(UpdateLog, AppendsLinesAndIgnoresAFolderItCannotWrite) {
  const test_support::TempFolder folder;
  const UpdateFiles files{folder.path()};
  append_update_log(files, "checking");
  append_update_log(files, "no update");
  // Each call adds its own line end and keeps the lines before it.
  EXPECT_EQ(read_file(files.log_path()).value_or(""), "checking\nno update\n");
  append_update_log(UpdateFiles{folder.path() / "missing" / "deeper"}, "lost");  // must not throw
#ifndef _WIN32
  // The data folder's files are the user's alone, whatever the umask.
  EXPECT_EQ(std::filesystem::status(files.log_path()).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
#endif
}

}  // namespace
}  // namespace velutrin::updates
