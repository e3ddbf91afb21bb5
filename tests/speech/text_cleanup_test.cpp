/*
 * Runs clean_transcript_text over a table of raw and cleaned strings, one generated test per row,
 * to pin how white space is dropped, kept or turned into a plain space.
 */
#include "speech/text_cleanup.h"

#include <gtest/gtest.h>

#include <string>

namespace velutrin::speech {
namespace {

// The name becomes part of the generated test's name, so it must be unique and hold only letters,
// digits and underscores.
struct CleanupCase {
  std::string name;
  std::string raw;
  std::string cleaned;
};

class CleanTranscriptText : public ::testing::TestWithParam<CleanupCase> {};

TEST_P(CleanTranscriptText, AppliesTheWhiteSpaceRules) {
  EXPECT_EQ(clean_transcript_text(GetParam().raw), GetParam().cleaned);
}

// The rows agree on one rule: white space in first position goes, and any other survives, as a
// plain space, only directly before a word character. In "  hi" the first space goes and the
// second, before h, stays; in "a  b" only the space next to b stays.
INSTANTIATE_TEST_SUITE_P(
    Rules, CleanTranscriptText,
    ::testing::Values(
        CleanupCase{"decoded_sentence", " Hello, world.", "Hello, world."},
        CleanupCase{"runs_collapse_and_ends_drop", " a  b ", "a b"},
        CleanupCase{"space_before_punctuation_drops", "a , b", "a, b"},
        CleanupCase{"space_before_bracket_drops", "say (hi)", "say(hi)"},
        CleanupCase{"tab_becomes_space", "x\ty", "x y"},
        CleanupCase{"digits_are_word_characters", "in 2024", "in 2024"},
        CleanupCase{"empty_stays_empty", "", ""},
        CleanupCase{"only_the_first_leading_space_goes", "  hi", " hi"},
        CleanupCase{"no_break_space_becomes_space", "a\u00A0b", "a b"},
        CleanupCase{"ideographic_space_becomes_space", "a\u3000b", "a b"},
        CleanupCase{"cyrillic_words", " \u043f\u0440\u0438\u0432\u0435\u0442  \u043c\u0438\u0440 !",
                    "\u043f\u0440\u0438\u0432\u0435\u0442 \u043c\u0438\u0440!"},
        CleanupCase{"underscore_is_a_word_character", "a _b", "a _b"},
        CleanupCase{"combining_mark_is_a_word_character", "a \u0301b", "a \u0301b"},
        CleanupCase{"only_white_space", " \t\n", ""},
        CleanupCase{"line_feed_before_word", "a\nb", "a b"},
        CleanupCase{"symbols_untouched", "1+1=2 ?", "1+1=2?"}),
    [](const auto& test_case) { return test_case.param.name; });

}  // namespace
}  // namespace velutrin::speech
