// Failures of this system while the settings are read or written (out of
// file handles, a full disk) are not the settings file's fault: an update
// then fails and the user's file stays as it was, whatever it holds.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/log.h"
#include "config/runtime_dir.h"
#include "config/settings_store.h"
#include "config_test_ports.h"
#include "unreadable_settings_files.h"
#include "file_handles/file_handles_used_up.h"
#include "file_handles/file_writes_limited.h"
#include "path_io_errors.h"
#include "platform/user_data_files.h"

namespace velutrin::config {
namespace {

namespace fs = std::filesystem;

// What is at `path`, as a number that prints.
int type_at(const fs::path& path) { return static_cast<int>(fs::symlink_status(path).type()); }

std::string read_text(const fs::path& path) {
  return platform::read_user_data_file(path, kSettingsFileMaxBytes).value_or("<unreadable>");
}

class SettingsStoreSystemFailure : public ::testing::Test {
 protected:
  SettingsStoreSystemFailure() { fs::create_directories(root); }
  [[nodiscard]] fs::path bad_copy() const { return store.bad_copy_path(); }

  const testing::TempFolder temp;
  const fs::path root = temp.path() / "runtime";
  const testing::FixedSystemLanguage english{0x0409};
  const testing::MarkerProtector protector;
  testing::CountingSleeper sleeper;
  SettingsStore store{root, english, protector, sleeper};
  const fs::path settings = settings_file_path(root);
  const ScopedLogCapture log;
};

Status set_dark_theme(AppConfig& config) {
  config.general.theme = "dark";
  return ok();
}

// Every open fails with EMFILE for as long as the update reads; the handles
// come back while the change runs (another thread closed its files), so a
// write would go through. The good file is neither moved aside nor replaced
// by the defaults: the update fails before the change and writes nothing.
TEST_F(SettingsStoreSystemFailure, OutOfFileHandlesFailsTheUpdateAndLeavesTheFileAsItIs) {
  ASSERT_TRUE(store.update(set_dark_theme).has_value());
  const std::string good = read_text(settings);
  // The sanitizer build checks the type behind a virtual call the first time
  // it meets it, and reads the type's data through a pipe, which needs two
  // handles. The update above met every interface of the store but the
  // pause between reads, which only a failing read reaches: it is met here,
  // while handles are free.
  static_cast<Sleeper&>(sleeper).sleep_for(Millis(0));
  const int sleeps_before = sleeper.sleeps.load();

  std::optional<test_support::FileHandlesUsedUp> used_up;
  used_up.emplace(0);
  bool change_ran = false;
  const Status updated = store.update([&](AppConfig& config) {
    used_up.reset();
    change_ran = true;
    config.general.block_touchpad = true;
    return ok();
  });
  used_up.reset();
  EXPECT_FALSE(change_ran) << "the change was applied to the defaults";
  ASSERT_FALSE(updated.has_value()) << "the update wrote although the file could not be read";
  EXPECT_NE(updated.error().find("cannot be read right now"), std::string::npos) << updated.error();
  EXPECT_GT(sleeper.sleeps.load(), sleeps_before) << "a passing failure gets time to go away";
  EXPECT_EQ(read_text(settings), good);
  EXPECT_FALSE(fs::exists(fs::symlink_status(bad_copy()))) << "a good file was moved aside";

  // With handles again, the same update goes through on the user's record.
  ASSERT_TRUE(store.update([](AppConfig& config) {
    config.general.block_touchpad = true;
    return ok();
  }).has_value());
  EXPECT_EQ(store.load().general.theme, "dark");
  EXPECT_TRUE(store.load().general.block_touchpad);
}

// The disk or the share fails both the open and the status query (EIO,
// ESTALE): the file is there, and nothing says what it holds. That is no
// missing file: the change must not run on the defaults and be written over
// the user's record, nor may the file be moved aside.
TEST_F(SettingsStoreSystemFailure, AnInputOutputErrorIsNoMissingFile) {
  for (const int error : {EIO, ESTALE}) {
    SCOPED_TRACE(std::strerror(error));
    ASSERT_TRUE(store.update([](AppConfig& config) {
      config.general.ui_language = "ru";
      return ok();
    }).has_value());
    const std::string good = read_text(settings);

    bool change_ran = false;
    Status updated = ok();
    {
      const test_support::PathIoErrors failing(settings, error);
      updated = store.update([&](AppConfig& config) {
        change_ran = true;
        config.general.block_touchpad = true;
        return ok();
      });
    }
    EXPECT_FALSE(change_ran) << "the change ran on the defaults";
    ASSERT_FALSE(updated.has_value()) << "the update wrote although the file could not be read";
    EXPECT_NE(updated.error().find("cannot be read right now"), std::string::npos) << updated.error();
    EXPECT_GT(sleeper.sleeps.load(), 0) << "a passing failure gets time to go away";
    EXPECT_EQ(read_text(settings), good);
    EXPECT_EQ(store.load().general.ui_language, "ru");
    EXPECT_FALSE(fs::exists(fs::symlink_status(bad_copy()))) << "a good file was moved aside";
  }
}

// A file that is itself unreadable is moved aside before the new one is
// written; when that write fails (here the disk takes no more than 64 bytes
// per file), it goes back, so the next start still finds the user's file
// rather than none (which would be a first run).
TEST_F(SettingsStoreSystemFailure, AFileMovedAsideGoesBackWhenTheWriteAfterItFails) {
  const auto plants = testing::unreadable_settings_plants(settings);
  for (const auto& [what, command] : plants) {
    SCOPED_TRACE(what);
    fs::remove_all(settings);
    fs::remove_all(bad_copy());
    ASSERT_EQ(std::system(command.c_str()), 0);
    const int planted = type_at(settings);

    Status updated = ok();
    {
      const test_support::FileWritesLimited disk_full(64);
      updated = store.update(set_dark_theme);
    }
    EXPECT_FALSE(updated.has_value()) << "a settings file was written past the limit";
    EXPECT_EQ(type_at(settings), planted) << "the user's file is back in its place";
    EXPECT_FALSE(fs::exists(fs::symlink_status(bad_copy())));

    // With room again, it is kept aside and the change is written.
    ASSERT_TRUE(store.update(set_dark_theme).has_value());
    EXPECT_EQ(type_at(bad_copy()), planted);
    EXPECT_EQ(store.load().general.theme, "dark");
  }
}

}  // namespace
}  // namespace velutrin::config
