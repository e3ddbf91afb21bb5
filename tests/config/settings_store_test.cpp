// The settings file on disk: load, save, the protected token, unreadable
// files and the set_app_config argument.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "common/log.h"
#include "common/sleeper.h"
#include "common/file_read.h"
#include "config/config_reader.h"
#include "config/config_writer.h"
#include "config/defaults.h"
#include "config/normalize.h"
#include "config/settings_store.h"
#include "config/token_storage.h"
#include "config_test_ports.h"

namespace velutrin::config {
namespace {

using testing::FixedSystemLanguage;
using testing::MarkerProtector;
using testing::TempFolder;

std::string read_text(const std::filesystem::path& path) { return read_file(path).value_or("<unreadable>"); }

void write_text(const std::filesystem::path& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

AppConfig normalised(AppConfig config) {
  normalize_app_config(config);
  return config;
}

class SettingsStoreTest : public ::testing::Test {
 protected:
  TempFolder folder;
  FixedSystemLanguage german{0x0407};
  MarkerProtector protector;
  SystemSleeper sleeper;
  SettingsStore store{folder.path() / "data", german, protector, sleeper};

  [[nodiscard]] std::filesystem::path file() const { return store.settings_path(); }
  void write_file(std::string_view text) {
    std::filesystem::create_directories(file().parent_path());
    write_text(file(), text);
  }
  [[nodiscard]] std::vector<std::string> folder_entries() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(file().parent_path())) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(SettingsStoreTest, NoFileLoadsTheNormalisedDefaultsAndWritesNothing) {
  EXPECT_FALSE(store.exists());
  EXPECT_EQ(store.load(), normalised(default_app_config("de")));
  EXPECT_EQ(store.system_ui_language(), "de");
  EXPECT_FALSE(std::filesystem::exists(file().parent_path()));
}

TEST_F(SettingsStoreTest, FirstSaveCreatesTheFoldersAndTheExactFile) {
  const AppConfig defaults = default_app_config("de");
  ASSERT_TRUE(testing::write_record(store, defaults).has_value());
  EXPECT_TRUE(store.exists());
  EXPECT_EQ(read_text(file()), app_config_to_pretty_json(defaults));
  EXPECT_EQ(store.load(), defaults);
  EXPECT_EQ(folder_entries(), std::vector<std::string>{"Velutrin.ini"});  // no temporary file left
}

TEST_F(SettingsStoreTest, SaveWritesTheRecordAsGivenWithoutNormalising) {
  AppConfig config = default_app_config("de");
  config.general.theme = "Dark";
  config.general.key_replacements.clear();
  ASSERT_TRUE(testing::write_record(store, config).has_value());
  EXPECT_NE(read_text(file()).find("\"theme\": \"Dark\""), std::string::npos);
  EXPECT_NE(read_text(file()).find("\"key_replacements\": []"), std::string::npos);
  EXPECT_EQ(store.load(), normalised(config));
}

TEST_F(SettingsStoreTest, UndecodableFilesGiveTheDefaults) {
  for (const std::string_view text : {std::string_view(""), std::string_view("\xEF\xBB\xBF{}"),
                                      std::string_view(R"({"general":{"theme":"dark","theme":"dark"}})"),
                                      std::string_view(R"({"general":{"block_touchpad":"yes"}})"),
                                      std::string_view(R"({"general":{"voice_hotkey_vk":1.0}})"),
                                      std::string_view("{\"general\":{\"theme\":\"\xFF\"}}")}) {
    write_file(text);
    EXPECT_EQ(store.load(), normalised(default_app_config("de"))) << text;
  }
}

TEST_F(SettingsStoreTest, UndecodableFileIsKeptAsideOnceBeforeTheDefaultsAreUsed) {
  const std::string broken = R"({"general":{"theme":"dark","block_touchpad":"yes","api_token":"abc"}})";
  write_file(broken);
  const std::filesystem::path bad = store.bad_copy_path();
  EXPECT_EQ(bad.filename().string(), "Velutrin.ini.bad");
  {
    ScopedLogCapture log;
    EXPECT_EQ(store.load(), normalised(default_app_config("de")));
    ASSERT_EQ(log.lines().size(), 1U);
    EXPECT_TRUE(log.contains("kept it as")) << log.lines()[0];
    EXPECT_EQ(log.lines()[0].find("abc"), std::string::npos) << "the log never shows the content";
  }
  EXPECT_EQ(read_text(bad), broken);
  EXPECT_EQ(read_text(file()), broken) << "loading never writes the settings file";
  {
    ScopedLogCapture log;
    static_cast<void>(store.load());
    EXPECT_TRUE(log.lines().empty()) << "the same bad file is kept and logged once";
  }

  // The next save replaces the file; the bad copy stays.
  ASSERT_TRUE(testing::write_record(store, default_app_config("de")).has_value());
  EXPECT_EQ(read_text(bad), broken);
  EXPECT_EQ(store.load(), default_app_config("de"));

  // A different bad file later replaces the single copy.
  write_file("{");
  static_cast<void>(store.load());
  EXPECT_EQ(read_text(bad), "{");
}

TEST_F(SettingsStoreTest, SaveKeepsAnUndecodableFileEvenWithoutAnEarlierLoad) {
  write_file("not json");
  ScopedLogCapture log;
  ASSERT_TRUE(testing::write_record(store, default_app_config("de")).has_value());
  EXPECT_EQ(read_text(store.bad_copy_path()), "not json");
  EXPECT_EQ(store.load(), default_app_config("de"));
}

TEST_F(SettingsStoreTest, FolderNamedLikeTheFileExistsLoadsDefaultsAndFailsEverySave) {
  std::filesystem::create_directories(file());
  EXPECT_TRUE(store.exists());
  EXPECT_EQ(store.load(), normalised(default_app_config("de")));
  const auto saved = testing::write_record(store, default_app_config("de"));
  ASSERT_FALSE(saved.has_value());
  EXPECT_FALSE(saved.error().empty());
  EXPECT_TRUE(std::filesystem::is_directory(file()));
}

TEST_F(SettingsStoreTest, SaveFailsWhenTheFolderCannotBeCreated) {
  write_text(folder.path() / "data", "a file where the folder should be");
  const auto saved = testing::write_record(store, default_app_config("de"));
  ASSERT_FALSE(saved.has_value());
  EXPECT_EQ(read_text(folder.path() / "data"), "a file where the folder should be");
}

TEST_F(SettingsStoreTest, TokenIsStoredProtectedAndReadBackInClear) {
  AppConfig config = default_app_config("de");
  config.general.api_token = "tok-123";
  ASSERT_TRUE(testing::write_record(store, config).has_value());
  const std::string text = read_text(file());
  EXPECT_EQ(text.find("tok-123"), std::string::npos);
  EXPECT_NE(text.find(std::string("\"api_token\": \"") + std::string(kProtectedTokenMarker)), std::string::npos);
  EXPECT_EQ(store.load().general.api_token, "tok-123");
  EXPECT_EQ(app_config_to_json(store.load()).find(R"("api_token":"tok-123")") != std::string::npos, true);
}

// Every byte of a saved file is damaged in the ways that move JSON's
// structure (a value read as a member name, a string cut short); whatever the
// reader or the store says about the damaged file never holds the token.
TEST_F(SettingsStoreTest, NoErrorAboutADamagedFileHoldsTheToken) {
  AppConfig config = default_app_config("de");
  config.general.api_token = "tok-SECRET-1234";
  ASSERT_TRUE(testing::write_record(store, config).has_value());
  const std::string text = read_text(file());
  // The sealed part of the stored form; the marker before it is no secret.
  const std::string stored =
      protect_stored_token(protector, config.general.api_token).value().substr(kProtectedTokenMarker.size());
  const std::size_t token_at = text.find(stored);
  ASSERT_NE(token_at, std::string::npos);
  // Any 6 bytes of either form would already be too much to show.
  const auto holds_token = [&](std::string_view said) {
    for (const std::string& secret : {config.general.api_token, stored}) {
      for (std::size_t from = 0; from + 6 <= secret.size(); ++from) {
        if (said.find(secret.substr(from, 6)) != std::string_view::npos) return true;
      }
    }
    return false;
  };
  const std::vector<std::optional<char>> damages = {std::nullopt, '{', '[', '"', ':', ',', '}', '\\', 'x', '\n', '\0'};
  const AppConfig defaults = default_app_config("de");
  for (std::size_t at = 0; at < text.size(); ++at) {
    for (const auto& damage : damages) {
      std::string damaged = text;
      if (damage) {
        damaged[at] = *damage;
      } else {
        damaged.erase(at, 1);
      }
      if (const auto parsed = parse_app_config(damaged, defaults); !parsed) {
        ASSERT_FALSE(holds_token(parsed.error())) << "byte " << at << ": " << parsed.error();
      }
      // The store's own lines, near the token where damage can reach it
      // (each load keeps a copy of the damaged file, so not at every byte).
      if (at + 40 < token_at || at > token_at + stored.size() + 40) continue;
      write_file(damaged);
      const ScopedLogCapture log;
      static_cast<void>(store.load());
      for (const auto& line : log.lines()) ASSERT_FALSE(holds_token(line)) << "byte " << at << ": " << line;
    }
  }
}

TEST_F(SettingsStoreTest, EmptyTokenStaysEmptyWithoutProtection) {
  ASSERT_TRUE(testing::write_record(store, default_app_config("de")).has_value());
  EXPECT_NE(read_text(file()).find("\"api_token\": \"\","), std::string::npos);
  EXPECT_EQ(protector.protect_calls.load(), 0);
}

TEST_F(SettingsStoreTest, ClearTokenOfAnOldFileIsReadAndProtectedByTheNextSave) {
  write_file(R"({"general":{"api_token":"old-clear-token"}})");
  AppConfig config = store.load();
  EXPECT_EQ(config.general.api_token, "old-clear-token");
  ASSERT_TRUE(testing::write_record(store, config).has_value());
  EXPECT_EQ(read_text(file()).find("old-clear-token"), std::string::npos);
  EXPECT_EQ(store.load().general.api_token, "old-clear-token");
}

TEST_F(SettingsStoreTest, TokenThatCannotBeUnprotectedReadsAsSignedOut) {
  const std::string foreign = std::string(kProtectedTokenMarker) + "c29tZW9uZSBlbHNl";  // not sealed for us
  const std::string damaged = std::string(kProtectedTokenMarker) + "!!not base64!!";
  for (const std::string& stored : {foreign, damaged}) {
    write_file(R"({"general":{"api_token":")" + stored + "\",\"theme\":\"dark\"}}");
    const AppConfig config = store.load();
    EXPECT_EQ(config.general.api_token, "") << stored;
    EXPECT_EQ(config.general.theme, "dark") << "the rest of the file still counts";
  }
}

TEST_F(SettingsStoreTest, FailedProtectionFailsTheSaveAndLeavesTheFile) {
  ASSERT_TRUE(testing::write_record(store, default_app_config("de")).has_value());
  const std::string before = read_text(file());
  protector.fail_protect = true;
  AppConfig config = default_app_config("de");
  config.general.api_token = "secret-token";
  const auto saved = testing::write_record(store, config);
  ASSERT_FALSE(saved.has_value());
  EXPECT_EQ(saved.error().find("secret-token"), std::string::npos);
  EXPECT_EQ(read_text(file()), before);
}

TEST_F(SettingsStoreTest, ConcurrentUpdatesOfDifferentMembersAreNotLost) {
  ASSERT_TRUE(testing::write_record(store, default_app_config("de")).has_value());
  constexpr int kRounds = 20;
  std::thread editor_a([&] {
    for (int i = 0; i < kRounds; ++i) {
      const auto updated = store.update([](AppConfig& c) {
        ++c.actions.language_index;
        return ok();
      });
      ASSERT_TRUE(updated.has_value()) << updated.error();
    }
  });
  std::thread editor_b([&] {
    for (int i = 0; i < kRounds; ++i) {
      const auto updated = store.update([](AppConfig& c) {
        ++c.actions.editor_action_index;
        return ok();
      });
      ASSERT_TRUE(updated.has_value()) << updated.error();
    }
  });
  // A reader meanwhile never sees a partial file.
  for (int i = 0; i < kRounds / 2; ++i) EXPECT_EQ(store.load().general, default_general_config("de"));
  editor_a.join();
  editor_b.join();
  EXPECT_EQ(store.load().actions, (ActionsConfig{kRounds, kRounds}));
}

// A folder in the file's place is not the user's settings to move aside:
// every update fails on it and leaves it as it is. (Files that cannot be
// read are kept aside and replaced: linux_private_data_test.cpp.)
TEST(SettingsStoreUpdate, AFolderAtTheSettingsPathFailsEveryUpdateAndStays) {
  const TempFolder folder;
  const FixedSystemLanguage english(0x0409);
  const MarkerProtector protector;
  testing::CountingSleeper sleeper;
  SettingsStore store(folder.path(), english, protector, sleeper);
  std::filesystem::create_directories(store.settings_path());
  const auto updated = store.update([&](AppConfig&) { return ok(); });
  ASSERT_FALSE(updated.has_value());
  EXPECT_FALSE(updated.error().empty());
  EXPECT_GT(sleeper.sleeps.load(), 0) << "a passing lock gets time to go away";
  EXPECT_TRUE(std::filesystem::is_directory(store.settings_path()));
  EXPECT_FALSE(std::filesystem::exists(store.bad_copy_path()));
}

TEST_F(SettingsStoreTest, UpdateOfAnUndecodableFileKeepsItAndChangesTheDefaults) {
  write_file(R"({"general":{"theme":7}})");
  const ScopedLogCapture log;
  ASSERT_TRUE(store.update([](AppConfig& c) {
    c.general.block_touchpad = true;
    return ok();
  }).has_value());
  EXPECT_EQ(read_text(store.bad_copy_path()), R"({"general":{"theme":7}})");
  AppConfig expected = default_app_config("de");
  expected.general.block_touchpad = true;
  EXPECT_EQ(store.load(), expected);
}

// After a file that could not be read, the defaults' system settings are not
// the user's: the file written next names them, and each becomes the user's
// only when a save changes it. Files of every earlier form name none.
TEST_F(SettingsStoreTest, SystemSettingsStayNotChosenAfterAnUnreadableFileUntilSaved) {
  const ScopedLogCapture log;
  EXPECT_EQ(store.system_settings_chosen(), SystemSettingsChosen{}) << "no file: a first run";
  write_file(R"({"general":{"theme":7}})");
  EXPECT_EQ(store.system_settings_chosen(), SystemSettingsChosen::none());

  ASSERT_TRUE(store.update([](AppConfig& c) {
    c.general.theme = "dark";
    return ok();
  }).has_value());
  EXPECT_EQ(store.system_settings_chosen(), SystemSettingsChosen::none()) << read_text(file());
  EXPECT_EQ(store.load().general.theme, "dark") << "the member leaves the record as it was";

  ASSERT_TRUE(store.update([](AppConfig& c) {
    c.general.launch_on_windows_startup_enabled = false;
    return ok();
  }).has_value());
  EXPECT_EQ(store.system_settings_chosen(), (SystemSettingsChosen{true, false, false}));
  ASSERT_TRUE(store.update([](AppConfig& c) {
    c.general.block_touchpad = true;
    c.general.disable_windows_accessibility_shortcuts_enabled = false;
    return ok();
  }).has_value());
  EXPECT_EQ(store.system_settings_chosen(), SystemSettingsChosen{});
  EXPECT_EQ(read_text(file()).find(kNotChosenMember), std::string::npos) << "all chosen: the file as it always was";
}

TEST_F(SettingsStoreTest, TheNotChosenMemberIsReadSafely) {
  struct Case {
    const char* file;
    SystemSettingsChosen chosen;
  };
  const std::vector<Case> cases{
      {R"({"general":{}})", {}},
      {R"({"general":{},"system_settings_not_chosen":[]})", {}},
      {R"({"general":{},"system_settings_not_chosen":["block_touchpad"]})", {true, true, false}},
      {R"({"system_settings_not_chosen":["launch_on_windows_startup_enabled",)"
       R"("disable_windows_accessibility_shortcuts_enabled"],"general":{}})",
       {false, false, true}},
      // Forms this program never writes change nothing in the system.
      {R"({"general":{},"system_settings_not_chosen":"block_touchpad"})", SystemSettingsChosen::none()},
      {R"({"general":{},"system_settings_not_chosen":["something else"]})", SystemSettingsChosen::none()},
      {R"({"general":{},"system_settings_not_chosen":[1]})", SystemSettingsChosen::none()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    write_file(c.file);
    EXPECT_EQ(store.system_settings_chosen(), c.chosen);
    EXPECT_EQ(store.load(), normalised(default_app_config("de")));
  }
}

TEST_F(SettingsStoreTest, FailedChangeSavesNothing) {
  ASSERT_TRUE(testing::write_record(store, default_app_config("de")).has_value());
  const auto updated = store.update([](AppConfig& c) {
    c.general.theme = "dark";
    return fail("no");
  });
  ASSERT_FALSE(updated.has_value());
  EXPECT_EQ(updated.error(), "no");
  EXPECT_EQ(store.load().general.theme, "system");
}

TEST(DecodeAppConfigArg, ErrorTexts) {
  const AppConfig defaults = default_app_config("es");
  const auto missing = decode_app_config_arg(Json::parse(R"({"config":{}})"), defaults);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(), "command set_app_config missing required key newConfig");

  const auto not_object = decode_app_config_arg(Json::parse("[]"), defaults);
  ASSERT_FALSE(not_object.has_value());
  EXPECT_EQ(not_object.error(), "command set_app_config missing required key newConfig");

  const auto wrong_kind = decode_app_config_arg(Json::parse(R"({"newConfig":"x"})"), defaults);
  ASSERT_FALSE(wrong_kind.has_value());
  EXPECT_EQ(wrong_kind.error(), "invalid args `newConfig` for command `set_app_config`: expected an object or an array");

  const auto null_config = decode_app_config_arg(Json::parse(R"({"newConfig":null})"), defaults);
  ASSERT_FALSE(null_config.has_value());
  EXPECT_EQ(null_config.error(),
            "invalid args `newConfig` for command `set_app_config`: expected an object or an array");

  const auto bad_member =
      decode_app_config_arg(Json::parse(R"({"newConfig":{"general":{"voice_hotkey_vk":-5}}})"), defaults);
  ASSERT_FALSE(bad_member.has_value());
  EXPECT_EQ(bad_member.error(),
            "invalid args `newConfig` for command `set_app_config`: general.voice_hotkey_vk: expected a whole "
            "number from 0 to 4294967295");
}

TEST(DecodeAppConfigArg, ObjectOrPositionalArrayNotNormalised) {
  const AppConfig defaults = default_app_config("es");
  const auto object = decode_app_config_arg(
      Json::parse(R"({"newConfig":{"general":{"theme":"Dark","key_replacements":[]}}})"), defaults);
  ASSERT_TRUE(object.has_value()) << object.error();
  EXPECT_EQ(object->general.theme, "Dark");
  EXPECT_TRUE(object->general.key_replacements.empty());
  EXPECT_EQ(object->general.ui_language, "es");

  const auto positional = decode_app_config_arg(Json::parse(R"({"newConfig":[[3,4]]})"), defaults);
  ASSERT_TRUE(positional.has_value()) << positional.error();
  EXPECT_EQ(positional->actions, (ActionsConfig{3, 4}));
  EXPECT_EQ(positional->general, defaults.general);
}

}  // namespace
}  // namespace velutrin::config
