// The engine's log files: the debug flag, the live-trace ring, rotation and
// tails read from the end.
#include "autoswitch/engine_log_files.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "autoswitch/log_tail.h"
#include "common/file_read.h"

namespace velutrin::autoswitch {
namespace {

// Checks the log files end to end in a temporary folder of the test's own, under a clock that
// stands still, so that stamps and whole file contents can be compared exactly. Most tests turn
// logging on through the flag file first, since without it errors, notes and trace lines leave
// nothing behind. They then write through the log object and read the result back twice over: from
// the files, and from the numbered live-trace ring. The last tests call the tail reader and the
// rotating append directly, without that object.
class FixedClock final : public Clock {
 public:
  [[nodiscard]] Millis monotonic() const override { return Millis(0); }
  [[nodiscard]] WallTime wall() const override {
    // 2025-03-07 09:05:03.042 UTC
    return WallTime(std::chrono::milliseconds(1741338303042));
  }
};

class EngineLogFilesTest : public ::testing::Test {
 protected:
  void TearDown() override { std::filesystem::remove_all(folder); }
  void write(const std::filesystem::path& path, std::string_view text) {
    // Binary mode keeps "\n" one byte on Windows too, and the temporary stream closes at the end
    // of the statement, so the text is on disk before the next read.
    std::ofstream(path, std::ios::binary) << text;
  }
  [[nodiscard]] static std::string text_of(const std::filesystem::path& path) {
    // The placeholder tells an absent file from an empty one, which the test of a cleared trace
    // depends on.
    return read_file(path).value_or("<missing>");
  }
  void turn_on() {
    ASSERT_TRUE(logs.set_debug_logging(true).has_value());
    ASSERT_TRUE(logs.enabled());
  }

  // Must stay declared before the logs, which are built from it. The folder carries the test's
  // name, so tests do not share one, and is deleted first in case an earlier run left files there.
  std::filesystem::path folder = [] {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    auto path = std::filesystem::temp_directory_path() / ("velutrin-logs-" + std::string(info->name()));
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
    return path;
  }();
  FixedClock clock;
  // The local offset is one hour, so the clock's 09:05:03.042 UTC is expected as 10:05:03.042 in
  // every stamp below.
  EngineLogFiles logs{folder, clock, [](WallTime) { return std::chrono::seconds(3600); }};
};

TEST(DebugFlag, OnlyAOneTurnsLoggingOn) {
  // White space around the digit is ignored, but the rest must be exactly "1": "01" is off.
  const std::vector<std::pair<std::string_view, bool>> rows{
      {"1", true}, {"1\n", true}, {" 1 ", true}, {"0", false}, {"01", false}, {"yes", false}, {"true", false},
      {"", false}};
  for (const auto& [content, on] : rows) EXPECT_EQ(debug_flag_says_on(content), on) << content;
}

TEST_F(EngineLogFilesTest, WithoutTheFlagNothingIsWritten) {
  EXPECT_FALSE(logs.enabled());
  logs.debug("typed");
  logs.error("double-shift current word", "replace failed");
  logs.set_live_trace(true, true, "START");
  logs.trace("type", "x");
  // A note dropped because logging is off still counts as a success; the empty folder below shows
  // that it was not written.
  EXPECT_TRUE(logs.append_note("a note").has_value());
  EXPECT_FALSE(logs.live_trace_enabled());
  EXPECT_EQ(logs.debug_log_path(), std::nullopt);
  EXPECT_TRUE(std::filesystem::is_empty(folder));
}

TEST_F(EngineLogFilesTest, FlagIsReadWhenRefreshedAndLivesInTheRuntimeFolder) {
  write(folder / "debug_autoswitch.flag", "1\n");
  EXPECT_FALSE(logs.enabled());  // the cached value until the next refresh
  logs.refresh();
  EXPECT_TRUE(logs.enabled());
  EXPECT_EQ(logs.debug_log_path(), folder / "auto_switch.log");
  // Turning logging off deletes the flag file instead of writing a "0", and the result carries no
  // log path.
  const auto off = logs.set_debug_logging(false);
  ASSERT_TRUE(off.has_value());
  EXPECT_EQ(*off, std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(folder / "debug_autoswitch.flag"));
  const auto on = logs.set_debug_logging(true);
  ASSERT_TRUE(on.has_value());
  EXPECT_EQ(*on, folder / "auto_switch.log");
  EXPECT_EQ(text_of(folder / "debug_autoswitch.flag"), "1");
}

TEST_F(EngineLogFilesTest, AnErrorReachesThreeDestinations) {
  turn_on();
  logs.set_live_trace(true, true, "START autoswitch=true hook=true exe=?");
  logs.error("double-shift current word", "replace failed for \"ab\"");
  const std::string line = "double-shift current word: replace failed for \"ab\"";
  EXPECT_EQ(text_of(folder / "autoswitch-errors.log"), line + "\n");
  EXPECT_EQ(text_of(folder / "auto_switch.log"), line + "\n");
  // Asks for the lines numbered above 0. The chunk's next_after is the number of its last line, to
  // be passed to the next call.
  const LiveTraceChunk chunk = logs.trace_since(0);
  ASSERT_EQ(chunk.lines.size(), 2U);
  EXPECT_EQ(chunk.lines[0], "[2025-03-07 10:05:03.042] [session] START autoswitch=true hook=true exe=?");
  EXPECT_EQ(chunk.lines[1], "[2025-03-07 10:05:03.042] [error] " + line);
  EXPECT_EQ(chunk.next_after, 2U);
  EXPECT_EQ(text_of(folder / "autoswitch-live-trace.log"), chunk.lines[0] + "\n" + chunk.lines[1] + "\n");
}

TEST_F(EngineLogFilesTest, RingKeepsTheNewestLinesAndRestartsNumberingAfterAClear) {
  turn_on();
  logs.set_live_trace(true, true, "START");  // line 1
  for (int i = 2; i <= 2001; ++i) logs.trace("type", std::to_string(i));
  LiveTraceChunk all = logs.trace_since(0);
  ASSERT_EQ(all.lines.size(), kLiveTraceLimit);
  EXPECT_TRUE(all.lines.front().ends_with("] [type] 2"));
  EXPECT_EQ(all.next_after, 2001U);
  EXPECT_EQ(logs.trace_since(2000).lines.size(), 1U);

  // Stopping without a clear keeps the ring and adds a STOP line of its own, number 2002; later
  // trace calls add nothing.
  logs.set_live_trace(false, false, "");
  const LiveTraceChunk stopped = logs.trace_since(2001);
  ASSERT_EQ(stopped.lines.size(), 1U);
  EXPECT_TRUE(stopped.lines[0].ends_with("[session] STOP live trace (UI)"));
  logs.trace("type", "after stop");
  EXPECT_EQ(logs.trace_since(2002).lines.size(), 0U);

  // The second argument clears: ring and file are emptied, and no STOP line is added this time.
  // The next line recorded is number 1 again.
  logs.set_live_trace(false, true, "");
  const LiveTraceChunk empty = logs.trace_since(7);
  EXPECT_TRUE(empty.lines.empty());
  EXPECT_EQ(empty.next_after, 7U);  // echoed
  EXPECT_EQ(text_of(folder / "autoswitch-live-trace.log"), "");
  logs.set_live_trace(true, false, "START again");
  EXPECT_EQ(logs.trace_since(0).next_after, 1U);
}

TEST_F(EngineLogFilesTest, TurningTracingOnWhileLoggingIsOffRecordsNothing) {
  logs.set_live_trace(true, false, "START");
  EXPECT_FALSE(logs.live_trace_enabled());
  EXPECT_TRUE(logs.trace_since(0).lines.empty());
}

TEST_F(EngineLogFilesTest, NotesAreStampedAndCannotForgeLines) {
  turn_on();
  // The line feed is written as a backslash and an "n", so a note always stays on one line.
  ASSERT_TRUE(logs.append_note("first\n[2025-01-01 00:00:00] forged").has_value());
  EXPECT_EQ(text_of(folder / "autoswitch-diagnostics.log"), "[2025-03-07 10:05:03] first\\n[2025-01-01 00:00:00] forged\n");
}

// A file that cannot be written reports the system's reason. A folder in
// the file's place: Linux says it is a folder, Windows refuses access.
TEST_F(EngineLogFilesTest, WriteFailuresGiveTheSystemsReason) {
#ifdef _WIN32
  const std::string note_reason = std::make_error_code(std::errc::permission_denied).message();
  const std::string flag_reason = "(error 5)";
#else
  const std::string note_reason = std::make_error_code(std::errc::is_a_directory).message();
  const std::string flag_reason = note_reason;
#endif
  turn_on();
  std::filesystem::create_directories(folder / "autoswitch-diagnostics.log");
  const Status note = logs.append_note("note");
  ASSERT_FALSE(note.has_value());
  EXPECT_EQ(note.error(), note_reason);

  // Turning logging off removes the flag file, which makes room for a folder of the same name. The
  // folder inside keeps it from being empty, so a plain remove cannot clear it away.
  ASSERT_TRUE(logs.set_debug_logging(false).has_value());
  std::filesystem::create_directories(folder / "debug_autoswitch.flag" / "inside");
  const auto flag = logs.set_debug_logging(true);
  ASSERT_FALSE(flag.has_value());
  EXPECT_NE(flag.error().find(flag_reason), std::string::npos) << flag.error();
}

TEST(LogTail, PiecesAtLineFeeds) {
  struct Row {
    std::string_view text;
    std::size_t pieces;
    std::string_view tail;
  };
  // What follows the last line feed counts as a piece even when empty: "a\nb\nc\n" has four, so
  // one piece gives "" and two give "c\n".
  for (const Row& row : std::vector<Row>{{"a\nb\nc\n", 1, ""},
                                         {"a\nb\nc\n", 0, ""},
                                         {"a\nb\nc\n", 2, "c\n"},
                                         {"a\nb\nc\n", 3, "b\nc\n"},
                                         {"a\nb\nc\n", 9, "a\nb\nc\n"},
                                         {"a\nb\nc", 1, "c"},
                                         {"", 5, ""}}) {
    EXPECT_EQ(last_pieces(row.text, row.pieces), row.tail) << row.text << " " << row.pieces;
  }
}

TEST_F(EngineLogFilesTest, TailIsReadFromTheEndOfALongLog) {
  std::string text;
  for (int i = 1; i <= 5000; ++i) text += "line " + std::to_string(i) + "\n";
  write(folder / "big.log", text);
  std::string expected;
  // Twenty pieces are the empty one after the final line feed and 19 lines, 4982 to 5000.
  for (int i = 4982; i <= 5000; ++i) expected += "line " + std::to_string(i) + "\n";
  EXPECT_EQ(read_log_tail(folder / "big.log", 20), expected);
  EXPECT_EQ(read_log_tail(folder / "missing.log", 20), "");
  // These two bytes never occur in UTF-8; the whole tail then comes back empty, the good line
  // included.
  write(folder / "bad.log", "ok\n\xff\xfe\n");
  EXPECT_EQ(read_log_tail(folder / "bad.log", 20), "");
}

TEST_F(EngineLogFilesTest, LogsAreRotatedBeforeTheyPassTheirLimit) {
  const auto path = folder / "capped.log";
  // Three lines make 30 bytes and a fourth would make 40, so the file is rotated before d, g and
  // j. Each rotation replaces the older file, which is why a to f are gone.
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(append_log_line(path, std::string(9, 'a' + static_cast<char>(i)), 35));
  // Ten-byte lines, at most 35 bytes a file: the newest lines stay, the
  // ones before them in one older file.
  EXPECT_EQ(text_of(path), "jjjjjjjjj\n");
  EXPECT_EQ(text_of(folder / "capped.log.1"), "ggggggggg\nhhhhhhhhh\niiiiiiiii\n");
}

}  // namespace
}  // namespace velutrin::autoswitch
