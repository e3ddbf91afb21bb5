// The screenshot folder as users paste it: Explorer's "Copy as path" and a
// terminal quote it, a file's Properties put an invisible mark before it;
// and the names Windows cannot create, told by name.
#include "screenshot/folder_setting.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "common/path_text.h"

namespace velutrin::screenshot {
namespace {

TEST(FolderSetting, APastedFolderIsReadAsTheFolderItNames) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"\"C:\\Users\\Anna\\Pictures\\Velutrin\"", "C:\\Users\\Anna\\Pictures\\Velutrin"},
      {"  \"\\\\nas\\photos\\2026\"\t", "\\\\nas\\photos\\2026"},
      {"'/home/me/My Pictures'", "/home/me/My Pictures"},
      {"\" /home/me/Shots \"", "/home/me/Shots"},
      {"\u202aC:\\Users\\Anna\\Pictures", "C:\\Users\\Anna\\Pictures"},
      {"\"\u202aC:\\Users\\Anna\u202c\"", "C:\\Users\\Anna"},
      {"\u200f/home/me/\u2067Shots\u2069", "/home/me/Shots"},
      {"\xEF\xBB\xBF~/Shots", "~/Shots"},
      // Not one pair around the whole: left as typed, for Save's rule to judge.
      {"\"C:\\Users\\Anna\"\"", "\"C:\\Users\\Anna\"\""},
      {"\"C:\\Users\\Anna'", "\"C:\\Users\\Anna'"},
      {"'/home/me/it's'", "'/home/me/it's'"},
      {"\"", "\""},
      {"\"\"", ""},
      {"/home/me/\"quoted\"/Shots", "/home/me/\"quoted\"/Shots"},
      {"  /home/me/Shots  ", "/home/me/Shots"},
      {"Снимки", "Снимки"},
  };
  for (const auto& [typed, meant] : cases) {
    SCOPED_TRACE(typed);
    EXPECT_EQ(pasted_folder_text(typed), meant);
  }
}

TEST(FolderSetting, WindowsNamesItCannotCreateAreToldByName) {
  struct Case {
    std::string path;
    std::optional<FolderProblem> problem;
    std::string part;
  };
  const std::vector<Case> cases{
      {"C:\\Users\\Anna\\Pictures", std::nullopt, ""},
      {"C:\\Users\\Anna\\CON", FolderProblem::reserved_name, "CON"},
      {"C:\\Users\\con.shots\\x", FolderProblem::reserved_name, "con.shots"},
      {"C:\\Users\\Lpt9", FolderProblem::reserved_name, "Lpt9"},
      {"C:\\Users\\NUL \\x", FolderProblem::reserved_name, "NUL "},
      {"C:\\Users\\Console", std::nullopt, ""},
      {"C:\\Users\\COM0", std::nullopt, ""},
      {"C:\\Users\\Anna\\Screens 12:30", FolderProblem::invalid_character, "Screens 12:30"},
      {"C:/Shots/<2026>?", FolderProblem::invalid_character, "<2026>?"},
      {"C:\\Shots\\a|b", FolderProblem::invalid_character, "a|b"},
      {"C:\\Shots\\tab\there", FolderProblem::invalid_character, "tab\there"},
      // The roots' own "?", "." and ":" are no names.
      {"\\\\?\\C:\\Shots", std::nullopt, ""},
      {"\\\\?\\UNC\\nas\\photos\\2026", std::nullopt, ""},
      {"\\\\.\\C:\\Shots\\aux", FolderProblem::reserved_name, "aux"},
      {"\\\\nas\\photos\\2026", std::nullopt, ""},
  };
  for (const auto& [path, problem, part] : cases) {
    SCOPED_TRACE(path);
    const auto verdict = windows_name_problem(path);
    ASSERT_EQ(verdict.has_value(), problem.has_value());
    if (!verdict) continue;
    EXPECT_EQ(folder_problem_name(verdict->problem), folder_problem_name(*problem));
    EXPECT_EQ(verdict->part, part);
  }
}

// What the settings page is told of a refused folder on this system.
TEST(FolderSetting, ARefusedFolderSaysWhatIsWrongOnThisSystem) {
  struct Case {
    std::string meant;
    std::optional<std::string> problem;
  };
  const std::vector<Case> cases{
#if defined(_WIN32)
      {"C:\\Users\\Anna\\Pictures", std::nullopt},
      {"D:", std::string("drive_only")},
      {"C:Shots", std::string("not_full")},
      {"C:\\Users\\..\\Shots", std::string("parent_step")},
      {"C:\\Users\\Anna\\CON", std::string("reserved_name")},
      {"C:\\Users\\Anna\\Screens 12:30", std::string("invalid_character")},
#else
      {"/home/me/Screens 12:30", std::nullopt},
      {"/home/me/CON", std::nullopt},
      {"D:", std::string("not_full")},
      {"/home/me/../Shots", std::string("parent_step")},
#endif
  };
  for (const auto& [meant, problem] : cases) {
    SCOPED_TRACE(meant);
    const auto verdict = screenshot_folder_problem(path_from_utf8(meant), meant);
    EXPECT_EQ(verdict ? std::optional<std::string>(folder_problem_name(verdict->problem)) : std::nullopt, problem);
  }
}

}  // namespace
}  // namespace velutrin::screenshot
