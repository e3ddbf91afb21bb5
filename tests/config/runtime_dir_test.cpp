// Choosing the runtime directory and preparing its fixed layout.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "common/file_read.h"
#include "common/full_path.h"
#include "common/path_text.h"
#include "config/runtime_dir.h"
#include "config_test_ports.h"

namespace velutrin::config {
namespace {

using testing::FakeEnvironment;
using testing::TempFolder;

struct Choice {
  const char* name;
  std::vector<std::string> arguments;
  std::optional<std::string> variable;  // VELUTRIN_RUNTIME_DIR
  std::optional<std::string> executable;
  std::string expected;
};

class RuntimeDirChoice : public ::testing::TestWithParam<Choice> {};

TEST_P(RuntimeDirChoice, Table) {
  FakeEnvironment environment;
  if (GetParam().variable) environment.variables["VELUTRIN_RUNTIME_DIR"] = *GetParam().variable;
  if (GetParam().executable) environment.executable = path_from_utf8(*GetParam().executable);
  EXPECT_EQ(choose_runtime_dir(GetParam().arguments, environment), path_from_utf8(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(
    ArgumentsAndEnvironment, RuntimeDirChoice,
    ::testing::Values(
        Choice{"option_trimmed_and_wins_over_variable", {"velutrin", "--runtime-dir=  /data/v \t"}, "/env", "/app/v", "/data/v"},
        Choice{"first_option_only", {"velutrin", "--runtime-dir=/one", "--runtime-dir=/two"}, std::nullopt, "/app/v", "/one"},
        Choice{"blank_first_option_falls_back_to_variable", {"velutrin", "--runtime-dir=  ", "--runtime-dir=/two"}, "/env", "/app/v", "/env"},
        Choice{"blank_first_option_falls_back_to_executable", {"velutrin", "--runtime-dir=", "--runtime-dir=/two"}, std::nullopt, "/app/v", "/app"},
        Choice{"variable_untrimmed", {"velutrin"}, "/env/dir  ", "/app/v", "/env/dir  "},
        Choice{"empty_variable_gives_executable_folder", {"velutrin"}, "", "/app/bin/velutrin", "/app/bin"},
        Choice{"nothing_known_gives_dot", {"velutrin"}, std::nullopt, std::nullopt, "."},
        Choice{"executable_without_folder_gives_dot", {"velutrin"}, std::nullopt, "velutrin", "."},
        Choice{"relative_option_stays_relative", {"velutrin", "--runtime-dir=data/v"}, std::nullopt, "/app/v", "data/v"},
        Choice{"option_must_start_the_argument", {"velutrin", "x--runtime-dir=/a", "--runtime-dir"}, "/env", "/app/v", "/env"},
        Choice{"unicode_path", {"velutrin", "--runtime-dir=/дата/ü"}, std::nullopt, std::nullopt, "/дата/ü"}),
    [](const ::testing::TestParamInfo<Choice>& case_info) { return std::string(case_info.param.name); });

// A start at sign-in comes with neither this command line nor this
// environment: with the arguments it is given it must use the same folder
// as this start (made absolute, as its working folder differs), and with
// none when the folder was the program's own.
TEST(RuntimeDir, ALaterStartIsToldTheFolderThisStartWasGiven) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::optional<std::string> variable;
    bool given;
  };
  const std::vector<Case> cases{
      {"option", {"velutrin", "--runtime-dir= /data/v "}, "/env", true},
      {"relative option", {"velutrin", "--runtime-dir=data/v"}, std::nullopt, true},
      {"variable", {"velutrin"}, "/env/dir", true},
      {"variable ending in blanks", {"velutrin"}, "/env/dir  ", true},
      {"blank option and variable", {"velutrin", "--runtime-dir= "}, "/env", true},
      {"program folder", {"velutrin"}, std::nullopt, false},
      {"empty variable", {"velutrin", "--runtime-dir="}, "", false},
#ifdef _WIN32
      {"network folder", {"velutrin", "--runtime-dir=\\\\server\\share\\v"}, std::nullopt, true},
      {"long form", {"velutrin", "--runtime-dir=\\\\?\\C:\\v"}, std::nullopt, true},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeEnvironment environment;
    environment.executable = path_from_utf8("/app/v/velutrin");
    if (c.variable) environment.variables["VELUTRIN_RUNTIME_DIR"] = *c.variable;
    const std::filesystem::path now = choose_runtime_dir(c.arguments, environment);
    const std::vector<std::string> told = runtime_dir_arguments_for_later_starts(c.arguments, environment);
    EXPECT_EQ(given_runtime_dir(c.arguments, environment).has_value(), c.given);
    if (!c.given) {
      EXPECT_TRUE(told.empty());
      continue;
    }
    ASSERT_EQ(told.size(), 1U);
    EXPECT_TRUE(told[0].starts_with("--runtime-dir=")) << told[0];
    std::vector<std::string> later{"velutrin"};
    later.insert(later.end(), told.begin(), told.end());
    FakeEnvironment at_sign_in;
    at_sign_in.executable = environment.executable;
    const std::filesystem::path then = choose_runtime_dir(later, at_sign_in);
    EXPECT_TRUE(is_full_path(then)) << path_to_utf8(then);
    // One folder, whether or not its name ends in a separator and a dot.
    const auto entry_in = [](const std::filesystem::path& folder) { return (folder / "entry").lexically_normal(); };
    EXPECT_EQ(entry_in(then), entry_in(std::filesystem::absolute(now)))
        << path_to_utf8(then) << " against " << path_to_utf8(now);
  }
}

// A folder name that is not UTF-8 (a Linux name in another encoding): on
// Linux a path is bytes and the program uses the very folder it was given;
// on Windows, where a path is UTF-16, each bad sequence becomes U+FFFD.
TEST(RuntimeDir, ANameThatIsNotUtf8IsKeptWhereAPathIsBytes) {
  const TempFolder temp;
  const std::string asked = path_to_utf8(temp.path()) + "/v\xFF\xFE" "d";
  FakeEnvironment environment;
  environment.variables["VELUTRIN_RUNTIME_DIR"] = asked;
  const std::vector<std::filesystem::path> chosen = {
      choose_runtime_dir(std::vector<std::string>{"velutrin", "--runtime-dir=" + asked}, environment),
      choose_runtime_dir(std::vector<std::string>{"velutrin"}, environment)};
  for (const auto& path : chosen) {
#if defined(_WIN32)
    EXPECT_EQ(path_to_utf8(path), path_to_utf8(temp.path()) + "/v\uFFFD\uFFFDd");
#else
    EXPECT_EQ(path.native(), asked) << "asked " << asked.size() << " bytes, got " << path.native().size();
#endif
  }
#if !defined(_WIN32)
  ASSERT_TRUE(prepare_runtime_layout(chosen.front()).has_value());
  EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::path(asked)));
#endif
}

TEST(RuntimeDir, PathsInsideTheDirectory) {
  const std::filesystem::path root = path_from_utf8("base");
  EXPECT_EQ(settings_file_path(root), root / "Velutrin.ini");
  const auto clipboard = clipboard_storage_paths(root);
  EXPECT_EQ(clipboard.history_file, root / "clipboard_history.json");
  EXPECT_EQ(clipboard.image_folder, root / "history_images");
  const auto dictionaries = user_dictionary_paths(root);
  EXPECT_EQ(dictionaries.english, root / "dicts" / "en_user.txt");
  EXPECT_EQ(dictionaries.russian, root / "dicts" / "ru_user.txt");
}

std::string read_text(const std::filesystem::path& path) { return read_file(path).value_or("<unreadable>"); }

TEST(RuntimeLayout, CreatesTheDirectoryFoldersAndEmptyDictionaries) {
  const TempFolder temp;
  const auto root = temp.path() / "fresh" / "runtime";
  ASSERT_TRUE(prepare_runtime_layout(root).has_value());
  EXPECT_TRUE(std::filesystem::is_directory(root / "history_images"));
  EXPECT_TRUE(std::filesystem::is_regular_file(root / "dicts" / "en_user.txt"));
  EXPECT_TRUE(std::filesystem::is_regular_file(root / "dicts" / "ru_user.txt"));
  EXPECT_EQ(std::filesystem::file_size(root / "dicts" / "en_user.txt"), 0U);

  // Running it again changes nothing; words already there stay.
  { std::ofstream(root / "dicts" / "en_user.txt", std::ios::binary) << "hello\nworld\n"; }
  ASSERT_TRUE(prepare_runtime_layout(root).has_value());
  EXPECT_EQ(read_text(root / "dicts" / "en_user.txt"), "hello\nworld\n");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(root), std::filesystem::directory_iterator()), 2);
}

TEST(RuntimeLayout, AFolderWhereADictionaryBelongsIsLeftAlone) {
  const TempFolder temp;
  std::filesystem::create_directories(temp.path() / "dicts" / "ru_user.txt");
  ASSERT_TRUE(prepare_runtime_layout(temp.path()).has_value());
  EXPECT_TRUE(std::filesystem::is_directory(temp.path() / "dicts" / "ru_user.txt"));
  EXPECT_TRUE(std::filesystem::is_regular_file(temp.path() / "dicts" / "en_user.txt"));
}

TEST(RuntimeLayout, DirectoryUnderARegularFileFails) {
  const TempFolder temp;
  { std::ofstream(temp.path() / "plain", std::ios::binary) << "x"; }
  const auto prepared = prepare_runtime_layout(temp.path() / "plain" / "runtime");
  ASSERT_FALSE(prepared.has_value());
  EXPECT_FALSE(prepared.error().empty());
  EXPECT_EQ(read_text(temp.path() / "plain"), "x");
}

TEST(RuntimeLayout, EnsureFileExistsCreatesParentsAndNeverTruncates) {
  const TempFolder temp;
  const auto path = temp.path() / "a" / "b" / "file.txt";
  ASSERT_TRUE(ensure_file_exists(path).has_value());
  EXPECT_EQ(std::filesystem::file_size(path), 0U);
  { std::ofstream(path, std::ios::binary) << "kept"; }
  ASSERT_TRUE(ensure_file_exists(path).has_value());
  EXPECT_EQ(read_text(path), "kept");
}

TEST(RuntimeLayout, RelativeDirectoryIsResolvedAtEachAccess) {
  const TempFolder temp;
  const auto previous = std::filesystem::current_path();
  std::filesystem::create_directories(temp.path() / "one");
  std::filesystem::create_directories(temp.path() / "two");
  const std::filesystem::path relative = path_from_utf8("rt");
  std::filesystem::current_path(temp.path() / "one");
  const bool first = prepare_runtime_layout(relative).has_value();
  std::filesystem::current_path(temp.path() / "two");
  const bool second = prepare_runtime_layout(relative).has_value();
  std::filesystem::current_path(previous);
  ASSERT_TRUE(first && second);
  EXPECT_TRUE(std::filesystem::exists(temp.path() / "one" / "rt" / "dicts" / "en_user.txt"));
  EXPECT_TRUE(std::filesystem::exists(temp.path() / "two" / "rt" / "dicts" / "en_user.txt"));
}

}  // namespace
}  // namespace velutrin::config
