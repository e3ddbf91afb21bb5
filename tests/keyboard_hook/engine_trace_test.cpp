// What the engine writes down while debug logging is on, typed into the
// simulated session: the window it follows, each letter, and what became of
// each word.
#include <gtest/gtest.h>

#include "common/file_read.h"
#include "hook_engine_fixture.h"

namespace velutrin::keyboard_hook::testing {
namespace {

// Types words into simulated windows and checks what the engine wrote about them. With debug
// logging on, the first test looks in both the live trace and the debug file; with it off, the
// second expects an empty trace and neither file on disk. Trace lines are matched by their ending
// alone, so whatever a line starts with is left open.
bool has_line_ending(const std::vector<std::string>& lines, const std::string& end) {
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) { return line.ends_with(end); });
}

TEST_F(HookEngineTest, TraceTellsTheWindowTheLettersAndEachDecision) {
  ASSERT_TRUE(log.set_debug_logging(true).has_value());
  log.set_live_trace(true, true, "START");
  (void)desktop.open_window();
  ASSERT_TRUE(type_into_new_window("hello "));
  // The quotes in the title make the trace show its escaping: quotes and backslashes come out with
  // a backslash before them.
  sim::SimWindow& notes = desktop.open_window({.title = "Notes \"draft\""});
  ASSERT_TRUE(type_into_new_window("ghbdtn "));
  finish();
  ASSERT_EQ(notes.text(), "привет ");

  const std::vector<std::string> trace = log.trace_since(0).lines;
  // Each ending is searched for in the whole trace, so the order of the lines is not checked.
  for (const std::string& end : std::vector<std::string>{
           "[type] ch='h' buffer=\"h\"", "[type] ch='l' buffer=\"hel\"", "[commit] word=\"hello\" delimiter=\" \" in_doc=false",
        "[commit] action=keep token=\"hello\" alt=\"руддщ\" should_switch=false",
        "[focus] hwnd=" + std::to_string(notes.hwnd()) +
            " title=\"Notes \\\"draft\\\"\" process=\"C:\\\\Windows\\\\System32\\\\notepad.exe\" velutrin=false "
            "(buffer cleared)",
        "[commit] action=replace_scheduled token=\"ghbdtn\" -> \"привет\" langs en/ru",
        "[replace] from=ghbdtn to=привет ok=true lang=ru"}) {
    EXPECT_TRUE(has_line_ending(trace, end)) << end;
  }
  const std::string debug = read_file(*log.debug_log_path()).value_or("");
  // The second needle spans a line break: the "kept word" line must directly follow the commit
  // line of "hello", with nothing logged between them.
  for (const char* line : {"buffer=\"hel\"\n", "commit word=\"hello\" token=\"hello\" alt=\"руддщ\" delimiter=\" \" "
                                                "word_lang=en alt_lang=ru\nauto-switch kept word\n",
                           "auto-switch replaced word\n"}) {
    EXPECT_NE(debug.find(line), std::string::npos) << line;
  }
}

TEST_F(HookEngineTest, NothingTypedIsWrittenWhileLoggingIsOff) {
  (void)desktop.open_window();
  ASSERT_TRUE(desktop.type("ghbdtn hello "));
  finish();
  EXPECT_TRUE(log.trace_since(0).lines.empty());
  EXPECT_FALSE(std::filesystem::exists(log.paths().debug));
  EXPECT_FALSE(std::filesystem::exists(log.paths().live_trace));
}

}  // namespace
}  // namespace velutrin::keyboard_hook::testing
