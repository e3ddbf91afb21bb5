// The Linux desktop build's own pieces: token protection with a per-user key
// file, private modes of what the program creates, and the interface
// language taken from the locale.
#include <gtest/gtest.h>

#include <filesystem>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "common/log.h"
#include "common/sleeper.h"
#include "config/defaults.h"
#include "config/runtime_dir.h"
#include "config/settings_store.h"
#include "config_test_ports.h"
#include "unreadable_settings_files.h"
#include "platform/linux/locale_language.h"
#include "platform/linux/secretbox_protector.h"
#include "platform/user_data_files.h"

namespace velutrin::config {
namespace {

using std::filesystem::perms;
using testing::FixedSystemLanguage;
using testing::TempFolder;

std::string read_text(const std::filesystem::path& path) {
  return platform::read_user_data_file(path, kSettingsFileMaxBytes).value_or("");
}

perms mode_of(const std::filesystem::path& path) {
  return std::filesystem::status(path).permissions() & perms::mask;
}

constexpr perms kUserOnlyFolder = perms::owner_all;
constexpr perms kUserOnlyFile = perms::owner_read | perms::owner_write;

TEST(SecretboxProtector, RoundTripWithAKeyFileOnlyTheUserCanRead) {
  const TempFolder temp;
  const auto key_file = temp.path() / "config" / "velutrin" / "data-protection.key";
  const platform::SecretboxProtector protector(key_file);

  const auto sealed = protector.protect("token-value");
  ASSERT_TRUE(sealed.has_value()) << sealed.error();
  EXPECT_EQ(sealed->find("token-value"), std::string::npos);
  EXPECT_EQ(protector.unprotect(*sealed), "token-value");
  EXPECT_NE(protector.protect("token-value").value(), *sealed) << "a fresh nonce every time";

  EXPECT_EQ(std::filesystem::file_size(key_file), 32U);
  EXPECT_EQ(mode_of(key_file), kUserOnlyFile);
  EXPECT_EQ(mode_of(key_file.parent_path()), kUserOnlyFolder);

  // Another protector on the same key file (the next start) reads it.
  const platform::SecretboxProtector next_start(key_file);
  EXPECT_EQ(next_start.unprotect(*sealed), "token-value");
}

TEST(SecretboxProtector, ForeignDamagedOrKeylessDataDoesNotUnprotect) {
  const TempFolder temp;
  const platform::SecretboxProtector mine(temp.path() / "mine.key");
  const platform::SecretboxProtector other(temp.path() / "other.key");
  const std::string sealed = mine.protect("token").value();

  EXPECT_EQ(other.unprotect(sealed), std::nullopt);
  std::string tampered = sealed;
  tampered.back() = static_cast<char>(tampered.back() ^ 1);
  EXPECT_EQ(mine.unprotect(tampered), std::nullopt);
  EXPECT_EQ(mine.unprotect(sealed.substr(0, 20)), std::nullopt);
  EXPECT_EQ(mine.unprotect(""), std::nullopt);

  const platform::SecretboxProtector keyless(temp.path() / "never" / "created.key");
  EXPECT_EQ(keyless.unprotect(sealed), std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(temp.path() / "never")) << "unprotecting never creates a key";
}

TEST(SecretboxProtector, DamagedKeyFileFailsProtection) {
  const TempFolder temp;
  { std::ofstream(temp.path() / "short.key", std::ios::binary) << "too short"; }
  const platform::SecretboxProtector protector(temp.path() / "short.key");
  const auto sealed = protector.protect("token");
  ASSERT_FALSE(sealed.has_value());
  EXPECT_NE(sealed.error().find("damaged"), std::string::npos) << sealed.error();
}

TEST(SecretboxProtector, SettingsTokenRoundTripThroughTheFile) {
  const TempFolder temp;
  const platform::SecretboxProtector protector(temp.path() / "key");
  const testing::FixedSystemLanguage english(0x0409);
  SystemSleeper sleeper;
  SettingsStore store(temp.path() / "runtime", english, protector, sleeper);
  AppConfig config = default_app_config("en");
  config.general.api_token = "real-token";
  ASSERT_TRUE(testing::write_record(store, config).has_value());
  EXPECT_EQ(store.load().general.api_token, "real-token");
  EXPECT_EQ(mode_of(store.settings_path()), kUserOnlyFile);

  // The same file for a user whose key differs: signed out, nothing else lost.
  const platform::SecretboxProtector other(temp.path() / "other-key");
  const SettingsStore copied(temp.path() / "runtime", english, other, sleeper);
  EXPECT_EQ(copied.load().general.api_token, "");
  EXPECT_EQ(copied.load().general.key_replacements, config.general.key_replacements);
}

TEST(PrivateModes, RuntimeLayoutIsOnlyForTheUser) {
  const TempFolder temp;
  const auto root = temp.path() / "new" / "runtime";
  ASSERT_TRUE(prepare_runtime_layout(root).has_value());
  EXPECT_EQ(mode_of(temp.path() / "new"), kUserOnlyFolder);
  EXPECT_EQ(mode_of(root), kUserOnlyFolder);
  EXPECT_EQ(mode_of(root / "dicts"), kUserOnlyFolder);
  EXPECT_EQ(mode_of(root / "history_images"), kUserOnlyFolder);
  EXPECT_EQ(mode_of(root / "dicts" / "en_user.txt"), kUserOnlyFile);
  EXPECT_EQ(mode_of(root / "dicts" / "ru_user.txt"), kUserOnlyFile);
}

// Folders made by an older version or under a wide umask are narrowed when
// the program next prepares them; what the user created above them is not.
TEST(PrivateModes, ExistingFoldersOfTheProgramAreNarrowed) {
  const TempFolder temp;
  const auto root = temp.path() / "runtime";
  std::filesystem::create_directories(root / "dicts");
  std::filesystem::create_directories(root / "history_images");
  for (const auto& folder : {root, root / "dicts", root / "history_images"}) {
    std::filesystem::permissions(folder, perms::owner_all | perms::group_read | perms::group_exec |
                                             perms::others_read | perms::others_exec);
  }
  const perms above = mode_of(temp.path());
  ASSERT_TRUE(prepare_runtime_layout(root).has_value());
  EXPECT_EQ(mode_of(root / "dicts"), kUserOnlyFolder);
  EXPECT_EQ(mode_of(root / "history_images"), kUserOnlyFolder);
  EXPECT_EQ(mode_of(temp.path()), above);
}

// A settings store over a fresh runtime folder, for planting things at the
// settings file's path.
class SpecialFiles : public ::testing::Test {
 protected:
  SpecialFiles() { std::filesystem::create_directories(root); }
  const TempFolder temp;
  const std::filesystem::path root = temp.path() / "runtime";
  const FixedSystemLanguage english{0x0409};
  const platform::SecretboxProtector protector{temp.path() / "key"};
  SystemSleeper sleeper;
  SettingsStore store{root, english, protector, sleeper};
  const std::filesystem::path settings = settings_file_path(root);
};

// Special files planted where the program reads: opening a FIFO for reading
// waits for a writer, and a link to /dev/zero has no end. Each is refused at
// once, and the store falls back to the defaults without touching it.
TEST_F(SpecialFiles, SettingsFileThatIsNotARegularFileGivesTheDefaults) {
  const std::vector<std::pair<std::string, std::string>> plants = {
      {"a FIFO", "mkfifo '" + settings.string() + "'"},
      {"a link to /dev/zero", "ln -s /dev/zero '" + settings.string() + "'"},
      {"a folder", "mkdir '" + settings.string() + "'"},
  };
  for (const auto& [what, command] : plants) {
    std::filesystem::remove_all(settings);
    ASSERT_EQ(std::system(command.c_str()), 0) << what;
    EXPECT_EQ(store.load(), store.default_config()) << what;
    EXPECT_FALSE(std::filesystem::is_regular_file(std::filesystem::symlink_status(settings))) << what;
  }
}

TEST_F(SpecialFiles, OversizedSettingsFileIsKeptAsideNotReadOrReplaced) {
  std::ofstream(settings, std::ios::binary) << "{";
  std::filesystem::resize_file(settings, kSettingsFileMaxBytes + 1);  // sparse: no disk space taken
  EXPECT_EQ(store.load(), store.default_config());
  ASSERT_TRUE(testing::write_record(store, store.default_config()).has_value());
  auto bad = settings;
  bad += kBadSettingsSuffix;
  EXPECT_EQ(std::filesystem::file_size(bad), kSettingsFileMaxBytes + 1);
  EXPECT_EQ(store.load(), store.default_config());
}

// A settings file the store cannot read (too large, a FIFO, a link to a
// device) must not block every later save: the first update keeps it aside
// whole as Velutrin.ini.bad, applies its change to the defaults and writes a
// new file; later updates build on that file and leave the copy alone.
TEST_F(SpecialFiles, UnreadableSettingsFileIsKeptAsideOnceAndTheNextUpdateWritesANewFile) {
  auto bad = settings;
  bad += kBadSettingsSuffix;
  const auto plants = testing::unreadable_settings_plants(settings);
  for (const auto& [what, command] : plants) {
    SCOPED_TRACE(what);
    std::filesystem::remove_all(settings);
    std::filesystem::remove_all(bad);
    ASSERT_EQ(std::system(command.c_str()), 0);
    const auto planted = std::filesystem::symlink_status(settings).type();
    const ScopedLogCapture log;
    ASSERT_TRUE(store.update([](AppConfig& config) {
      config.general.theme = "dark";
      return ok();
    }).has_value());
    EXPECT_EQ(std::filesystem::symlink_status(bad).type(), planted) << "the unreadable file is kept whole";
    AppConfig expected = store.default_config();
    expected.general.theme = "dark";
    EXPECT_EQ(store.load(), expected);
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(settings)));

    ASSERT_TRUE(store.update([](AppConfig& config) {
      config.general.block_touchpad = true;
      return ok();
    }).has_value());
    EXPECT_EQ(store.load().general.theme, "dark") << "the second update builds on the new file";
    EXPECT_EQ(std::filesystem::symlink_status(bad).type(), planted) << "kept aside once";
  }
}

// The file the one read found decides what an update does: a file that could
// not be read, and that another program hands back while the change runs (a
// scanner letting go of it), is kept aside whole before anything is written,
// so the user's record is never replaced by the defaults without a copy.
TEST_F(SpecialFiles, FileHandedBackDuringAnUpdateOfAnUnreadableFileIsKeptNotOverwritten) {
  ASSERT_TRUE(store.update([](AppConfig& config) {
    config.general.ui_language = "ru";
    config.general.theme = "dark";
    return ok();
  }).has_value());
  const std::string good = read_text(settings);
  std::filesystem::remove(settings);
  ASSERT_EQ(std::system(("mkfifo '" + settings.string() + "'").c_str()), 0);

  const auto updated = store.update([&](AppConfig& config) {
    std::filesystem::remove(settings);
    std::ofstream(settings, std::ios::binary) << good;
    config.general.block_touchpad = true;
    return ok();
  });

  auto bad = settings;
  bad += kBadSettingsSuffix;
  const AppConfig after = store.load();
  const bool good_file_kept = read_text(settings) == good || read_text(bad) == good;
  EXPECT_TRUE(good_file_kept) << "update: " << (updated ? "ok" : updated.error())
                              << "; ui_language after: " << after.general.ui_language
                              << ", theme after: " << after.general.theme
                              << "; bad copy exists: " << std::filesystem::exists(bad);
}

TEST(LocaleLanguage, LocaleNamesToLanguageIds) {
  const std::vector<std::pair<const char*, platform::LangId>> cases = {
      {"de_DE.UTF-8", 0x0407}, {"de", 0x0407},          {"es_MX.UTF-8", 0x0C0A}, {"ru_RU.UTF-8", 0x0419},
      {"ru_UA@euro", 0x0419},  {"en_US.UTF-8", 0x0409}, {"fr_FR", 0x0409},       {"C", 0x0409},
      {"POSIX", 0x0409},       {"C.UTF-8", 0x0409},     {"rus", 0x0409}};
  for (const auto& [locale, id] : cases) EXPECT_EQ(platform::lang_id_for_locale(locale), id) << locale;
}

}  // namespace
}  // namespace velutrin::config
