// Start at sign-in: which executables may register, the shortcut and the
// script fallback in a temporary APPDATA, and removal. Runs on Linux with the
// stand-in shortcuts and under Wine with the real IShellLinkW; the XDG
// autostart entry is the Linux desktop's counterpart.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <random>

#include "common/command_line_quote.h"
#include "common/file_read.h"
#include "common/path_text.h"
#include "common/utf.h"
#include "system/launch_on_startup.h"
#include "system/xdg_autostart.h"
#include "temp_folder/temp_folder.h"

namespace velutrin::system {
namespace {

// Answers for APPDATA, the executable and the Startup folder, and reports other variables and
// folders as unset. The fields are public so that a test can change one after the fixture has
// filled them, and the next call sees the change.
class TestEnvironment final : public platform::Environment {
 public:
  std::optional<std::string> variable(std::string_view name) const override {
    if (name == "APPDATA") return app_data;
    return std::nullopt;
  }
  std::optional<std::filesystem::path> executable_path() const override { return executable; }
  std::optional<std::filesystem::path> known_folder(platform::KnownFolder folder) const override {
    return folder == platform::KnownFolder::startup ? startup_folder : std::nullopt;
  }

  std::optional<std::string> app_data;
  std::optional<std::filesystem::path> executable;
  std::optional<std::filesystem::path> startup_folder;  // the shell's answer
};

// What Windows Script Host reads whatever the path: UTF-16 little-endian
// after its byte-order mark.
std::string utf16_file(std::string_view text) {
  // The mark is the bytes FF FE, then each unit follows low byte first: S, 0x0053, becomes 53 00
  // and И, 0x0418, becomes 18 04. Characters beyond 16 bits arrive as two units and need no case
  // of their own.
  std::string bytes = "\xFF\xFE";
  for (const char16_t unit : utf8_to_utf16(text)) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}

// Refuses every save, which drives set_launch_on_startup into its script fallback on either
// platform. The counter shows whether a save was tried at all, and the error text turns up again
// in the test where both ways fail.
class FailingLinks final : public platform::ShellLinks {
 public:
  Status save(const std::filesystem::path&, const platform::ShellLinkSpec&) override {
    ++saves;
    return fail("Class not registered (error -2147221164)");
  }
  Result<platform::ShellLinkSpec> load(const std::filesystem::path&) const override { return fail("no link"); }
  int saves{0};
};

// A program folder outside every temporary folder (Wine's temporary folder
// is under \Temp\, which the check refuses by design).
class ProgramFolder {
 public:
  ProgramFolder() {
#ifdef _WIN32
    // The random number keeps test runs going on at the same time out of each other's folder.
    // Nothing but the destructor below deletes this one, as it lies outside scratch_.
    path_ = std::filesystem::path("C:\\users\\Public") / ("Velutrin Test " + std::to_string(std::random_device{}()));
#else
    path_ = scratch_.path() / "Velutrin";
#endif
    std::filesystem::create_directories(path_);
    std::ofstream(path_ / "velutrin.exe") << "MZ";
  }
  // The error_code overload is used because a destructor must not throw; a folder that cannot be
  // removed is left behind.
  ~ProgramFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ProgramFolder(const ProgramFolder&) = delete;
  ProgramFolder& operator=(const ProgramFolder&) = delete;
  [[nodiscard]] std::filesystem::path executable() const { return path_ / "velutrin.exe"; }

 private:
  test_support::TempFolder scratch_;
  std::filesystem::path path_;
};

// Gives each test its own APPDATA and program folder. The Startup folder below APPDATA is not
// created, so its absence after a call shows that nothing was written there. startup_folder stays
// unset, which sends the lookup to APPDATA.
class LaunchOnStartup : public ::testing::Test {
 protected:
  LaunchOnStartup() {
    environment.app_data = app_data.path().string();
    environment.executable = program.executable();
  }
  [[nodiscard]] std::filesystem::path startup() const {
    return app_data.path() / "Microsoft" / "Windows" / "Start Menu" / "Programs" / "Startup";
  }

  test_support::TempFolder app_data;
  ProgramFolder program;
  TestEnvironment environment;
  std::unique_ptr<platform::ShellLinks> links = platform::make_shell_links();
};

TEST(AutostartExecutable, OnlyTheProgramItselfFromAnOrdinaryFolderMayRegister) {
  struct Case {
    std::string path;
    std::string refusal;  // empty: accepted
  };
  // The file name must be velutrin.exe, with letter case ignored, and the folders are checked as
  // well. Setup and Installer count even inside a longer folder name, as in Velutrin Setup and
  // MyInstaller, while /opt/update is refused and /opt/updates passes.
  const std::vector<Case> cases{
      {"/opt/Velutrin/velutrin.exe", ""},
      {"/opt/Velutrin/Velutrin.EXE", ""},
      {"/opt/Velutrin/velutrin (1).exe", "refusing to register autostart from unexpected executable: /opt/Velutrin/velutrin (1).exe"},
      {"/opt/Velutrin/velutrin", "refusing to register autostart from unexpected executable: /opt/Velutrin/velutrin"},
      {"/opt/Velutrin Setup/velutrin.exe", "refusing to register autostart from suspicious path: /opt/Velutrin Setup/velutrin.exe"},
      {"/opt/NSIS/velutrin.exe", "refusing to register autostart from suspicious path: /opt/NSIS/velutrin.exe"},
      {"/home/ann/temp/velutrin.exe", "refusing to register autostart from suspicious path: /home/ann/temp/velutrin.exe"},
      {"/opt/update/velutrin.exe", "refusing to register autostart from suspicious path: /opt/update/velutrin.exe"},
      {"/opt/MyInstaller/velutrin.exe", "refusing to register autostart from suspicious path: /opt/MyInstaller/velutrin.exe"},
      {"/opt/updates/velutrin.exe", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const auto checked = check_autostart_executable(std::filesystem::path(c.path));
    if (c.refusal.empty()) {
      EXPECT_TRUE(checked.has_value());
    } else {
      ASSERT_FALSE(checked.has_value());
      EXPECT_EQ(checked.error(), c.refusal);
    }
  }
  EXPECT_FALSE(check_autostart_executable(std::nullopt).has_value());
}

TEST(AutostartScript, DoublesQuotesInThePathAndEndsLinesWithCrLf) {
  // In a VBScript string a quote is written twice. The outermost quote opens the string and the
  // next two give the one that starts the command, so Run gets the path inside quotes. The 0 hides
  // the window, and False returns without waiting for the program.
  EXPECT_EQ(startup_script(std::filesystem::path("/opt/a\"b/velutrin.exe")),
            "Set shell = CreateObject(\"WScript.Shell\")\r\n"
            "shell.Run \"\"\"/opt/a\"\"b/velutrin.exe\"\"\", 0, False\r\n");
}

// The data folder the program was given goes on its command line, quoted by
// the usual rules, each quote then doubled inside the script's string.
TEST(AutostartScript, StartsTheProgramWithItsArguments) {
  const std::vector<std::string> plain{"--runtime-dir=C:\\Data"};
  EXPECT_EQ(startup_script(std::filesystem::path("/opt/v/velutrin.exe"), plain),
            "Set shell = CreateObject(\"WScript.Shell\")\r\n"
            "shell.Run \"\"\"/opt/v/velutrin.exe\"\" --runtime-dir=C:\\Data\", 0, False\r\n");
  // The blank forces quotes, and the final backslash is doubled, or it would escape the closing
  // quote. The script then doubles that quote, so the string ends in three: two for the argument
  // and one closing the string.
  const std::vector<std::string> spaced{"--runtime-dir=C:\\My Data\\"};
  EXPECT_EQ(startup_script(std::filesystem::path("/opt/v/velutrin.exe"), spaced),
            "Set shell = CreateObject(\"WScript.Shell\")\r\n"
            "shell.Run \"\"\"/opt/v/velutrin.exe\"\" \"\"--runtime-dir=C:\\My Data\\\\\"\"\", 0, False\r\n");
}

// What Windows Script Host's Run does to its command before starting it: each
// %NAME% of a defined variable is replaced by its value, in one pass.
std::string expand_environment(std::string_view command, const std::map<std::string, std::string>& variables) {
  std::string expanded;
  std::size_t pos = 0;
  while (pos < command.size()) {
    // A lone percent sign and an unknown name both end up as variables.end(). Two signs in a row
    // give an empty name, which is looked up like the others.
    const std::size_t close = command[pos] == '%' ? command.find('%', pos + 1) : std::string_view::npos;
    const auto value = close == std::string_view::npos
                           ? variables.end()
                           : variables.find(std::string(command.substr(pos + 1, close - pos - 1)));
    if (value == variables.end()) {
      // Only the opening sign is copied, so the closing one may open the next name: in %x%APPDATA%
      // with x undefined, the second sign still starts %APPDATA%.
      expanded += command[pos++];
      continue;
    }
    // The inserted value is not scanned again. The script relies on this: a variable holding %
    // leaves a plain sign that no longer pairs with the text after it.
    expanded += value->second;
    pos = close + 1;
  }
  return expanded;
}

// Run expands environment variables in its command, so a folder named with
// %NAME% of a defined variable would reach the program as another folder.
// Each percent sign goes through a variable the script sets to "%" itself.
TEST(AutostartScript, KeepsPercentSignsFromTheEnvironmentsExpansion) {
  const std::filesystem::path executable("C:\\%APPDATA%\\velutrin.exe");
  // Covers a defined name, two signs in a row and a single sign at the end, in one argument that
  // also has blanks and so gets quoted.
  const std::vector<std::string> arguments{"--runtime-dir=C:\\Data %USERNAME%\\%% 5%"};
  const std::string script = startup_script(executable, arguments);
  const std::string run_prefix = "shell.Run \"";
  const std::size_t run = script.find(run_prefix);
  ASSERT_NE(run, std::string::npos) << script;
  const std::size_t end = script.find("\", 0, False\r\n", run);
  ASSERT_NE(end, std::string::npos) << script;
  std::string command;
  const std::string literal = script.substr(run + run_prefix.size(), end - run - run_prefix.size());
  // Undoes the doubling as VBScript would: the first quote of each pair is copied and the second
  // skipped, which leaves the command Run receives.
  for (std::size_t i = 0; i < literal.size(); ++i) {
    command += literal[i];
    if (literal[i] == '"') ++i;  // a doubled quote inside the script's string
  }
  // APPDATA and USERNAME are defined with foreign values, so a sign left bare in the command would
  // swap one in and fail the comparison. VELUTRIN_PERCENT_SIGN holds what the script itself
  // assigns.
  const std::map<std::string, std::string> environment{
      {"APPDATA", "C:\\Users\\other\\AppData\\Roaming"}, {"USERNAME", "other"}, {"VELUTRIN_PERCENT_SIGN", "%"}};
  EXPECT_EQ(expand_environment(command, environment),
            "\"C:\\%APPDATA%\\velutrin.exe\" \"--runtime-dir=C:\\Data %USERNAME%\\%% 5%\"");
  const std::string set_percent = "shell.Environment(\"Process\")(\"VELUTRIN_PERCENT_SIGN\") = \"%\"\r\n";
  // A missing assignment fails here too, since npos is larger than any position found.
  EXPECT_LT(script.find(set_percent), run) << "the variable is set before the program starts:\n" << script;
  // Without a percent sign the script stays the two lines it always was.
  EXPECT_EQ(startup_script(std::filesystem::path("C:\\Program Files\\velutrin.exe")).find("Environment"),
            std::string::npos);
}

TEST(CommandLineQuote, EveryArgumentComesBackUnchanged) {
  struct Case {
    std::string argument;
    std::string quoted;
  };
  const std::vector<Case> cases{
      {"--runtime-dir=C:\\Data", "--runtime-dir=C:\\Data"},
      {"", "\"\""},
      {"C:\\My Data", "\"C:\\My Data\""},
      {"C:\\My Data\\", "\"C:\\My Data\\\\\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"a\\\"b c", "\"a\\\\\\\"b c\""},
      {"tab\there", "\"tab\there\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argument);
    EXPECT_EQ(quote_command_line_argument(std::string_view(c.argument)), c.quoted);
  }
  const std::vector<std::string> two{"--runtime-dir=C:\\My Data", "x"};
  EXPECT_EQ(join_command_line_arguments(two), "\"--runtime-dir=C:\\My Data\" x");
}

TEST_F(LaunchOnStartup, TheShortcutPointsAtTheProgramAndReplacesAnOldScript) {
  std::filesystem::create_directories(startup());
  // The script is planted so that its removal can be seen. With both files in the Startup folder
  // the program would be started twice at sign-in.
  std::ofstream(startup() / "Velutrin.vbs") << "old";
  const auto registered = set_launch_on_startup(true, environment, *links);
  ASSERT_TRUE(registered.has_value()) << registered.error();
  EXPECT_FALSE(registered->warning.has_value());
  EXPECT_FALSE(std::filesystem::exists(startup() / "Velutrin.vbs"));
  const auto link = links->load(startup() / "Velutrin.lnk");
  ASSERT_TRUE(link.has_value()) << link.error();
  EXPECT_EQ(link->target, program.executable());
  EXPECT_EQ(link->working_folder, program.executable().parent_path());
  EXPECT_EQ(link->description, "Velutrin");
  EXPECT_EQ(link->icon_path, program.executable());
  EXPECT_EQ(link->icon_index, 0);

  EXPECT_EQ(link->arguments, "");

  ASSERT_TRUE(set_launch_on_startup(false, environment, *links).has_value());
  EXPECT_FALSE(std::filesystem::exists(startup() / "Velutrin.lnk"));
}

// Started with a data folder of its own choosing, the program is started at
// sign-in with it, or it would start over in its own folder as a first run.
TEST_F(LaunchOnStartup, TheShortcutAndTheScriptPassTheDataFolder) {
  const std::vector<std::string> arguments{"--runtime-dir=" + path_to_utf8(app_data.path() / "My Data")};
  ASSERT_TRUE(set_launch_on_startup(true, environment, *links, arguments).has_value());
  const auto link = links->load(startup() / "Velutrin.lnk");
  ASSERT_TRUE(link.has_value()) << link.error();
  EXPECT_EQ(link->target, program.executable());
  // A shortcut keeps the program apart from its arguments, so the path is not part of this text;
  // the script has to hold both in one command.
  EXPECT_EQ(link->arguments, join_command_line_arguments(arguments));
  EXPECT_NE(link->arguments.find("My Data"), std::string::npos);

  FailingLinks failing;
  ASSERT_TRUE(set_launch_on_startup(true, environment, failing, arguments).has_value());
  EXPECT_EQ(read_file(startup() / "Velutrin.vbs").value_or(""),
            utf16_file(startup_script(program.executable(), arguments)));
}

TEST_F(LaunchOnStartup, WithoutAShortcutTheScriptIsWrittenAndAnExistingShortcutKept) {
  FailingLinks failing;
  std::filesystem::create_directories(startup());
  // A saved shortcut removes the script, but the fallback leaves the shortcut alone. The text is
  // compared later to show that the file was not rewritten either.
  std::ofstream(startup() / "Velutrin.lnk") << "kept";
  const auto registered = set_launch_on_startup(true, environment, failing);
  ASSERT_TRUE(registered.has_value()) << registered.error();
  EXPECT_EQ(read_file(startup() / "Velutrin.vbs").value_or(""), utf16_file(startup_script(program.executable())));
  EXPECT_EQ(read_file(startup() / "Velutrin.lnk").value_or(""), "kept");
}

TEST_F(LaunchOnStartup, AProgramFolderOutsideTheCodePageReadsRightInTheScript) {
  FailingLinks failing;
  const auto folder = program.executable().parent_path() / path_from_utf8("Иван");
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "velutrin.exe") << "MZ";
  environment.executable = folder / "velutrin.exe";
  ASSERT_TRUE(set_launch_on_startup(true, environment, failing).has_value());
  const std::string script = startup_script(folder / "velutrin.exe");
  // The script is UTF-8 text in memory, so the name can be searched for as it stands; it becomes
  // UTF-16 only in the file.
  EXPECT_NE(script.find("Иван"), std::string::npos);
  EXPECT_EQ(read_file(startup() / "Velutrin.vbs").value_or(""), utf16_file(script));
}

TEST_F(LaunchOnStartup, TheShellsStartupFolderWinsOverTheOneUnderAppData) {
  // A redirected profile: the Startup folder is not under APPDATA.
  test_support::TempFolder redirected;
  // APPDATA stays set as well, so the test shows which of two known folders is taken. Switching
  // off must look in the same place, or the script would stay behind.
  environment.startup_folder = redirected.path();
  FailingLinks failing;
  ASSERT_TRUE(set_launch_on_startup(true, environment, failing).has_value());
  EXPECT_TRUE(std::filesystem::exists(redirected.path() / "Velutrin.vbs"));
  EXPECT_FALSE(std::filesystem::exists(startup()));
  ASSERT_TRUE(set_launch_on_startup(false, environment, failing).has_value());
  EXPECT_FALSE(std::filesystem::exists(redirected.path() / "Velutrin.vbs"));
}

TEST_F(LaunchOnStartup, BothFailingGivesTheCombinedText) {
  FailingLinks failing;
  // A folder that is not empty stands where the script should go, so no file can be written there.
  // Only the start of the message is compared, since the fallback's own reason follows it.
  std::filesystem::create_directories(startup() / "Velutrin.vbs" / "occupied");
  const auto registered = set_launch_on_startup(true, environment, failing);
  ASSERT_FALSE(registered.has_value());
  EXPECT_TRUE(registered.error().starts_with("Class not registered (error -2147221164); fallback failed: "))
      << registered.error();
}

TEST_F(LaunchOnStartup, ARefusedExecutableIsAWarningAndTouchesNothing) {
  FailingLinks failing;
  // No such file is created; the name alone decides. The refusal comes back as a success carrying
  // a warning, and it must come before the first save, hence the count of 0.
  environment.executable = program.executable().parent_path() / "velutrin-setup.exe";
  const auto registered = set_launch_on_startup(true, environment, failing);
  ASSERT_TRUE(registered.has_value());
  ASSERT_TRUE(registered->warning.has_value());
  EXPECT_TRUE(registered->warning->starts_with("refusing to register autostart from unexpected executable: "));
  EXPECT_EQ(failing.saves, 0);
  EXPECT_FALSE(std::filesystem::exists(startup()));
}

TEST_F(LaunchOnStartup, SwitchingOffWithNothingThereSucceedsAndNoAppDataIsAnError) {
  ASSERT_TRUE(set_launch_on_startup(false, environment, *links).has_value());
  EXPECT_FALSE(std::filesystem::exists(startup()));
  // The fixture leaves startup_folder unset, so without APPDATA there is no folder left to try,
  // and switching off reports that as well.
  environment.app_data.reset();
  EXPECT_EQ(set_launch_on_startup(true, environment, *links).error(), "APPDATA is not set");
  EXPECT_EQ(set_launch_on_startup(false, environment, *links).error(), "APPDATA is not set");
}

TEST(StartupFileRemoval, APathThatCannotBeCheckedIsNotReportedAsRemoved) {
  const test_support::TempFolder folder;
  EXPECT_TRUE(remove_startup_file(folder.path() / "absent.lnk").has_value());
  // An absent file counts as removed, but a folder with something in it cannot be deleted, so the
  // call must report failure and leave it in place.
  std::filesystem::create_directories(folder.path() / "folder.lnk" / "inside");
  EXPECT_FALSE(remove_startup_file(folder.path() / "folder.lnk").has_value());
  EXPECT_TRUE(std::filesystem::exists(folder.path() / "folder.lnk"));
}

}  // namespace
}  // namespace velutrin::system

namespace velutrin::system {
namespace {

TEST(XdgAutostart, TheEntryQuotesThePathForTheExecKey) {
  struct Case {
    std::string path;
    std::string exec;
  };
  // Two layers of escaping apply. Inside the quotes a backslash goes before each quote, dollar
  // sign, backtick and backslash; then the desktop file's own string rules double every backslash.
  // So $ becomes \\$, and one backslash becomes four. A percent sign is doubled because a single
  // one starts a field code.
  const std::vector<Case> cases{
      {"/opt/Velutrin/velutrin", "Exec=\"/opt/Velutrin/velutrin\""},
      {"/home/ann/My Apps/velutrin", "Exec=\"/home/ann/My Apps/velutrin\""},
      {"/opt/a\"b$c`d\\e%f/velutrin", "Exec=\"/opt/a\\\\\"b\\\\$c\\\\`d\\\\\\\\e%%f/velutrin\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const auto entry = autostart_desktop_entry(c.path);
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(*entry, "[Desktop Entry]\nType=Application\nName=Velutrin\n" + c.exec +
                          "\nTerminal=false\nX-GNOME-Autostart-enabled=true\n");
  }
  // The format has one key per line, so a line break in the path would start a new line of the
  // entry. Such a path gets no entry at all.
  EXPECT_FALSE(autostart_desktop_entry("/opt/a\nb/velutrin").has_value());
}

// Each argument is quoted and escaped as the path is: a data folder with
// blanks, quotes or a percent sign reaches the program as it was given.
TEST(XdgAutostart, TheEntryStartsTheProgramWithItsArguments) {
  struct Case {
    std::string argument;
    std::string exec;
  };
  // Unlike on the Windows command line, an argument gets quotes even without a blank. In the last
  // case 100%"$x comes out as 100%%\\"\\$x.
  const std::vector<Case> cases{
      {"--runtime-dir=/home/ann/.local/share/velutrin",
       "Exec=\"/opt/Velutrin/velutrin\" \"--runtime-dir=/home/ann/.local/share/velutrin\""},
      {"--runtime-dir=/home/ann/My Data", "Exec=\"/opt/Velutrin/velutrin\" \"--runtime-dir=/home/ann/My Data\""},
      {"--runtime-dir=/d/100%\"$x", "Exec=\"/opt/Velutrin/velutrin\" \"--runtime-dir=/d/100%%\\\\\"\\\\$x\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argument);
    const std::vector<std::string> arguments{c.argument};
    const auto entry = autostart_desktop_entry("/opt/Velutrin/velutrin", arguments);
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(*entry, "[Desktop Entry]\nType=Application\nName=Velutrin\n" + c.exec +
                          "\nTerminal=false\nX-GNOME-Autostart-enabled=true\n");
  }
  const std::vector<std::string> broken{"--runtime-dir=/a\nb"};
  EXPECT_FALSE(autostart_desktop_entry("/opt/Velutrin/velutrin", broken).has_value());
}

TEST(XdgAutostart, WritesAndRemovesTheEntryUnderTheConfigFolder) {
  const test_support::TempFolder config;
  // Knows only XDG_CONFIG_HOME, so the place of the entry comes from the temporary folder. The
  // executable is public because the last part of the test swaps it.
  class XdgEnvironment final : public platform::Environment {
   public:
    explicit XdgEnvironment(std::string folder) : folder_(std::move(folder)) {}
    std::optional<std::string> variable(std::string_view name) const override {
      if (name == "XDG_CONFIG_HOME") return folder_;
      return std::nullopt;
    }
    std::optional<std::filesystem::path> executable_path() const override { return executable; }
    std::optional<std::filesystem::path> known_folder(platform::KnownFolder) const override { return std::nullopt; }
    std::optional<std::filesystem::path> executable{"/opt/Velutrin/velutrin"};

   private:
    std::string folder_;
  };
  XdgEnvironment xdg(config.path().string());
  const auto entry = config.path() / "autostart" / "velutrin.desktop";
  ASSERT_TRUE(set_xdg_autostart(true, xdg).has_value());
  EXPECT_EQ(read_file(entry).value_or(""), *autostart_desktop_entry("/opt/Velutrin/velutrin"));
  ASSERT_TRUE(set_xdg_autostart(false, xdg).has_value());
  EXPECT_FALSE(std::filesystem::exists(entry));
  const std::vector<std::string> arguments{"--runtime-dir=/home/ann/data"};
  ASSERT_TRUE(set_xdg_autostart(true, xdg, arguments).has_value());
  EXPECT_EQ(read_file(entry).value_or(""), *autostart_desktop_entry("/opt/Velutrin/velutrin", arguments));
  ASSERT_TRUE(set_xdg_autostart(false, xdg).has_value());

  // The file name is the one accepted above, so the folder is what gets this refused. The entry
  // was removed just before, so its absence at the end shows that nothing was written.
  xdg.executable = "/tmp/velutrin-setup/velutrin";
  const auto refused = set_xdg_autostart(true, xdg);
  ASSERT_TRUE(refused.has_value());
  EXPECT_TRUE(refused->warning.has_value());
  EXPECT_FALSE(std::filesystem::exists(entry));
}

}  // namespace
}  // namespace velutrin::system
