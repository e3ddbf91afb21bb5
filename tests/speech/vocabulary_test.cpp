/*
 * Checks how vocabulary text, one token and its id per line, becomes a list indexed by id plus an
 * optional blank id. A table of short texts drives parse_vocabulary directly, and a separate case
 * covers the cap on ids. load_vocabulary then runs on files in a scratch folder, where the log
 * line and the error texts matter too. The last case covers the log level and the capture that the
 * loading test depends on.
 */
#include "speech/vocabulary.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/log.h"
#include "scratch_folder.h"
#include "speech/speech_log.h"

namespace velutrin::speech {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

struct ParseCase {
  std::string name;
  std::string text;
  // Indexed by id: "a 0" and "c 2" would give {"a", "", "c"}, with an empty text at the unclaimed
  // id 1.
  std::vector<std::string> tokens;
  std::optional<std::int32_t> blank;
};

class ParseVocabulary : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseVocabulary, GivesTheTokensAndTheBlank) {
  const ParseCase& c = GetParam();
  auto vocabulary = parse_vocabulary(c.text);
  ASSERT_TRUE(vocabulary) << vocabulary.error().text();
  EXPECT_EQ(vocabulary->tokens, c.tokens);
  EXPECT_EQ(vocabulary->blank, c.blank);
}

// The token ends at the first space and the next field is the id, so "x  5" has an empty id and is
// skipped, while " 1" is an empty token at 1. A malformed line is dropped without failing the
// parse. A blank whose slot a later line takes no longer counts: after "<blk> 1" and "x 1" there
// is no blank. With no usable line the list still has one empty entry.
INSTANTIATE_TEST_SUITE_P(
    Lines, ParseVocabulary,
    ::testing::Values(
        ParseCase{"word_start_mark_becomes_space", "\u2581hello 2\n<blk> 3\n", {"", "", " hello", "<blk>"}, 3},
        ParseCase{"mark_anywhere_in_the_text", "a\u2581b\u2581 0\n", {"a b "}, std::nullopt},
        ParseCase{"crlf_like_lf", "a 0\r\nb 1\r\n<blk> 2\r\n", {"a", "b", "<blk>"}, 2},
        ParseCase{"last_line_without_lf", "a 0\nb 1", {"a", "b"}, std::nullopt},
        ParseCase{"trailing_unicode_space_trimmed", "a 0\u00A0\u3000\t\nb 1 \n", {"a", "b"}, std::nullopt},
        ParseCase{"u2581_is_not_trimmed", "a 0\nb\u2581 1\u2581\n", {"a"}, std::nullopt},
        ParseCase{"two_spaces_leave_an_empty_id", "x  5\n", {""}, std::nullopt},
        ParseCase{"plus_sign_accepted", "x +3\n", {"", "", "", "x"}, std::nullopt},
        ParseCase{"malformed_lines_skipped", "x\nx y\nx -5\nx 17a\n\nok 0\n+ +\n", {"ok"}, std::nullopt},
        ParseCase{"extra_fields_ignored", "x 1 extra fields\n", {"", "x"}, std::nullopt},
        ParseCase{"later_line_wins", "a 1\nb 1\n", {"", "b"}, std::nullopt},
        ParseCase{"last_blank_wins", "<blk> 1\n<blk> 2\n", {"", "<blk>", "<blk>"}, 2},
        ParseCase{"blank_id_taken_by_a_later_line", "<blk> 1\nx 1\n", {"", "x"}, std::nullopt},
        ParseCase{"marked_blank_is_not_the_blank", "\u2581<blk> 0\n", {" <blk>"}, std::nullopt},
        ParseCase{"gaps_are_empty_texts", "a 0\nb 1\nc 2\nd 3\ne 4\nj 9\n", {"a", "b", "c", "d", "e", "", "", "", "", "j"},
                  std::nullopt},
        ParseCase{"empty_token_text", " 1\n", {"", ""}, std::nullopt},
        ParseCase{"id_beyond_64_bits_skipped", "x 18446744073709551616\ny 0\n", {"y"}, std::nullopt},
        ParseCase{"empty_file_one_empty_entry", "", {""}, std::nullopt}),
    [](const auto& test_case) { return test_case.param.name; });

// An id that fits 64 bits but passes the cap fails the whole parse, unlike 18446744073709551616 in
// the table above, which does not fit and only loses its own line.
TEST(ParseVocabularyLimits, RefusesIdsAboveTheCapAsAnIoError) {
  // 2^64 - 1 would wrap "highest id + 1" to zero; any huge id would ask for
  // an enormous list.
  for (const char* text : {"x 18446744073709551615\n", "x 1048576\n", "<blk> 4294967295\n"}) {
    auto vocabulary = parse_vocabulary(text);
    ASSERT_FALSE(vocabulary) << text;
    EXPECT_EQ(vocabulary.error().kind, SpeechEngineErrorKind::io);
    EXPECT_THAT(vocabulary.error().text(), HasSubstr("above the limit"));
  }
  // The highest id allowed is one below the cap, so the list gets 1048575 + 1 = 1048576 entries.
  auto highest = parse_vocabulary("<blk> 1048575\n");
  ASSERT_TRUE(highest);
  EXPECT_EQ(highest->tokens.size(), 1048576U);
  EXPECT_EQ(highest->blank, 1048575);
}

class VocabularyFile : public testing::ScratchFolderTest {
 protected:
  // The base call is qualified because this one-argument write hides the base class's name.
  std::filesystem::path write(const std::string& bytes) { return ScratchFolderTest::write("vocab.txt", bytes); }
};

TEST_F(VocabularyFile, LoadsAndLogsTheCountAtInfoLevel) {
  // The bytes E2 96 81 are U+2581 in UTF-8. The ids are out of line order on purpose: the result
  // must follow the ids, not the lines.
  const auto file = write("<blk> 1\n\xE2\x96\x81hi 0\n");
  ScopedLogCapture capture;
  // Without this the level is off and the capture below would stay empty.
  ScopedLogLevel level(LogLevel::info);
  auto vocabulary = load_vocabulary(file);
  ASSERT_TRUE(vocabulary);
  EXPECT_THAT(vocabulary->tokens, ElementsAre(" hi", "<blk>"));
  EXPECT_EQ(vocabulary->blank, 1);
  EXPECT_TRUE(capture.contains("info: Loaded 2 vocab tokens from "));
}

TEST_F(VocabularyFile, InvalidUtf8IsAnIoError) {
  // C3 opens a two-byte sequence but 28 is no continuation byte. The good first line does not save
  // the file: it is refused as a whole.
  auto vocabulary = load_vocabulary(write("a 0\n\xC3\x28 1\n"));
  ASSERT_FALSE(vocabulary);
  EXPECT_EQ(vocabulary.error().kind, SpeechEngineErrorKind::io);
  EXPECT_THAT(vocabulary.error().text(), HasSubstr("not valid UTF-8"));
}

TEST_F(VocabularyFile, MissingFileIsAnIoErrorNamingThePath) {
  auto vocabulary = load_vocabulary(folder_ / "absent.txt");
  ASSERT_FALSE(vocabulary);
  EXPECT_EQ(vocabulary.error().kind, SpeechEngineErrorKind::io);
  EXPECT_THAT(vocabulary.error().text(), HasSubstr("absent.txt"));
  EXPECT_THAT(vocabulary.error().text(), ::testing::Not(HasSubstr("inference error")));
}

TEST(SpeechLog, IsOffUnlessRaised) {
  ScopedLogCapture capture;
  EXPECT_EQ(log_level(), LogLevel::off);
  log_at(LogLevel::error, "not written");
  {
    // Within this scope warning is the threshold, so the more detailed info line is dropped. The
    // capture outlives the scope and holds just the one line.
    ScopedLogLevel level(LogLevel::warning);
    log_at(LogLevel::info, "too detailed");
    log_at(LogLevel::warning, "written");
  }
  EXPECT_THAT(capture.lines(), ElementsAre("[velutrin] warning: written"));
}

}  // namespace
}  // namespace velutrin::speech
