// The AI editor's prompts, history file, previews, time stamps and pending
// text, on the real file system.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "api/editor_history.h"
#include "api/editor_prompts.h"
#include "common/rfc3339.h"
#include "api/pending_editor_text.h"
#include "config_test_ports.h"
#include "platform/user_data_files.h"

namespace velutrin::api {
namespace {

using namespace std::chrono_literals;

class FixedClock final : public Clock {
 public:
  [[nodiscard]] Millis monotonic() const override { return Millis(0); }
  [[nodiscard]] WallTime wall() const override { return WallTime(std::chrono::seconds(1767225600)) + 120ms; }
};

TEST(EditorPrompts, TemplatesFillOnceAndTrimTheTexts) {
  const std::vector<std::pair<std::uint32_t, std::string>> starts = {
      {0, "Fix typos/grammar in Русский."}, {1, "Polish style in Русский."},  {2, "Translate to Русский."},
      {3, "Shorten in Русский."},          {4, "Expand in Русский."},        {5, "Write concise titles in Русский."},
      {6, "Explain this text clearly in Русский."}, {7, "Rewrite this text in simpler Русский."},
      {9, "Fix typos/grammar in Русский."},
  };
  for (const auto& [index, start] : starts) {
    const auto prompt = build_editor_action_request("t", index, "Русский", "  x \n").prompt;
    EXPECT_TRUE(prompt.starts_with(start)) << index << ": " << prompt;
    EXPECT_TRUE(prompt.ends_with(" Text:\nx")) << index;
  }
  EXPECT_EQ(build_editor_action_request("t", 2, "Deutsch", "Hallo").prompt,
            "Translate to Deutsch. Keep line breaks. End with punctuation. No em dash. Text:\nHallo");
  EXPECT_EQ(build_editor_action_request("t", 0, "{text}", "a {language} {text}").prompt,
            "Fix typos/grammar in {text}. Keep line breaks. End with punctuation. No em dash. Text:\na {language} {text}");
  EXPECT_EQ(build_custom_instruction_request("t", "English", " body ", " be brief ").prompt,
            "Follow this user instruction in English. Return only the final text. Keep line breaks when useful. No em "
            "dash.\nInstruction:\nbe brief\n\nText:\nbody");
  EXPECT_EQ(fill_template("{a}{b}{", {{"a", "{b}"}}), "{b}{b}{");
}

TEST(EditorHistory, NamesAndPreviews) {
  EXPECT_EQ(editor_action_name(9), "Edit");
  EXPECT_EQ(editor_action_name(7), "Simplify");
  EXPECT_EQ(history_language_name(7), "Russian");
  EXPECT_EQ(history_language_name(3), "German");
  std::string ru;
  for (int i = 0; i < 180; ++i) ru += "ж";
  EXPECT_EQ(editor_preview(ru), ru);
  EXPECT_EQ(editor_preview(ru + "ж"), ru + "…");
  std::string emoji;
  for (int i = 0; i < 200; ++i) emoji += "🙂";
  std::string emoji180;
  for (int i = 0; i < 180; ++i) emoji180 += "🙂";
  EXPECT_EQ(editor_preview(emoji), emoji180 + "…");
  EXPECT_EQ(editor_preview(std::string(200, 'a')), std::string(180, 'a') + "…");
  EXPECT_EQ(editor_preview(" a\t\tb\n\nc "), "a b c");
  EXPECT_EQ(editor_preview(std::string(90, 'a') + " \n " + std::string(89, 'b')),
            std::string(90, 'a') + " " + std::string(89, 'b'));
}

TEST(LocalTimestamp, OffsetsAndFractions) {
  const WallTime at(std::chrono::seconds(1767225600));  // 2026-01-01T00:00:00Z
  EXPECT_EQ(format_rfc3339_local(at, 0s), "2026-01-01T00:00:00+00:00");
  EXPECT_EQ(format_rfc3339_local(at, 5h + 30min), "2026-01-01T05:30:00+05:30");
  EXPECT_EQ(format_rfc3339_local(at, -(2h + 30min)), "2025-12-31T21:30:00-02:30");
  EXPECT_EQ(format_rfc3339_local(at + 120ms, 0s), "2026-01-01T00:00:00.120+00:00");
  EXPECT_EQ(format_rfc3339_local(at + 123456us, 0s), "2026-01-01T00:00:00.123456+00:00");
  EXPECT_EQ(format_rfc3339_local(at + 1ns, 0s), "2026-01-01T00:00:00.000000001+00:00");
}

class HistoryFile : public ::testing::Test {
 protected:
  std::string file_bytes() { return platform::read_user_data_file(history_.path(), std::size_t{1} << 20).value_or("<none>"); }
  Result<std::string> next_id() {
    const std::string number = std::to_string(++ids_);
    return "00000000-0000-4000-8000-" + std::string(12 - number.size(), '0') + number;
  }

  config::testing::TempFolder folder_;
  FixedClock clock_;
  int ids_ = 0;
  EditorHistory history_{folder_.path(),
                         EditorHistoryPorts{clock_,
                                            [](WallTime) -> Result<std::chrono::seconds> {
                                              return std::chrono::seconds(3 * 3600);
                                            },
                                            [this] { return next_id(); }}};
};

TEST_F(HistoryFile, ExactFileFormat) {
  ASSERT_TRUE(history_.append(9, 7, "  line one\n\tline two  ").has_value());
  EXPECT_EQ(file_bytes(),
            "[\n"
            "  {\n"
            "    \"id\": \"00000000-0000-4000-8000-000000000001\",\n"
            "    \"timestamp\": \"2026-01-01T03:00:00.120+03:00\",\n"
            "    \"action_index\": 9,\n"
            "    \"action\": \"Edit\",\n"
            "    \"language_index\": 7,\n"
            "    \"language\": \"Russian\",\n"
            "    \"text\": \"line one\\n\\tline two\",\n"
            "    \"preview\": \"line one line two\"\n"
            "  }\n"
            "]");
  EXPECT_EQ(history_.read().size(), 1U);
}

TEST_F(HistoryFile, KeepsTheNewest120) {
  for (int i = 1; i <= 121; ++i) ASSERT_TRUE(history_.append(0, 0, "text " + std::to_string(i)).has_value());
  const auto entries = history_.read();
  ASSERT_EQ(entries.size(), 120U);
  EXPECT_EQ(entries.front().text, "text 121");
  EXPECT_EQ(entries.back().text, "text 2");
}

TEST_F(HistoryFile, BlankTextWritesNothing) {
  ASSERT_TRUE(history_.append(0, 0, "kept").has_value());
  const std::string before = file_bytes();
  const auto result = history_.append(0, 0, " \n\t ");
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->size(), 1U);
  EXPECT_EQ(file_bytes(), before);
}

TEST_F(HistoryFile, UnreadableFileReadsEmptyAndIsKeptAsideWhenReplaced) {
  const std::string broken =
      R"([{"id":"x","timestamp":"t","action_index":0,"action":"a","language_index":0,"language":"l","text":"t"}])";
  std::ofstream(history_.path(), std::ios::binary) << broken;
  EXPECT_TRUE(history_.read().empty());
  const auto result = history_.append(1, 1, "new");
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->size(), 1U);
  EXPECT_EQ(history_.read().size(), 1U);
  auto bad = history_.path();
  bad += ".bad";
  EXPECT_EQ(platform::read_user_data_file(bad, std::size_t{1} << 20).value_or(""), broken);
}

// A file the program cannot read as it is (far larger than any history it
// writes, closed to this user) may still be the user's history: it is not
// replaced by a list of the one new entry.
TEST_F(HistoryFile, AFileTooLargeToReadIsLeftAloneAndTheEntryRefused) {
  const std::uintmax_t size = (std::uintmax_t{64} << 20) + 1;
  std::ofstream(history_.path(), std::ios::binary) << "[";
  std::filesystem::resize_file(history_.path(), size);  // sparse: costs no disk
  const auto result = history_.append(0, 0, "new");
  ASSERT_FALSE(result.has_value()) << "the entry was written over a history that could not be read";
  EXPECT_TRUE(result.error().starts_with(kEditorHistoryUnreadableError)) << result.error();
  EXPECT_EQ(std::filesystem::file_size(history_.path()), size);
}

TEST_F(HistoryFile, UnwritableFolderIsAnError) {
  EditorHistory blocked(folder_.path() / "file" / "below", EditorHistoryPorts{clock_,
                                                                             [](WallTime) -> Result<std::chrono::seconds> {
                                                                               return std::chrono::seconds(0);
                                                                             },
                                                                             []() -> Result<std::string> {
                                                                               return std::string("id");
                                                                             }});
  std::ofstream(folder_.path() / "file") << "a file where a folder should be";
  EXPECT_FALSE(blocked.append(0, 0, "x").has_value());
}

// The text and the failure are each the newest of their kind, taken once.
TEST(PendingEditorText, NewerHandOffWinsAndIsTakenOnce) {
  PendingEditorText pending;
  pending.text.put("first");
  pending.text.put("second");
  pending.failure.put("Failed to capture selected text");
  pending.failure.put("Hotkey release timed out");
  EXPECT_EQ(pending.text.take(), "second");
  EXPECT_EQ(pending.text.take(), std::nullopt);
  EXPECT_EQ(pending.failure.take(), "Hotkey release timed out");
  EXPECT_EQ(pending.failure.take(), std::nullopt);
}

}  // namespace
}  // namespace velutrin::api
