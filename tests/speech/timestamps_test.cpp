/*
 * Checks the way from decoded token ids to timed text. make_decoding_result turns parallel lists
 * of ids and frames into text, tokens and start times; segments_for_level then groups those at
 * token, word or segment level, each group running from its first token's start to its last
 * token's end. Most tests feed the first result into the second with a small fixed vocabulary. The
 * grouping of words and the shift by the leading silence are also tested directly.
 */
#include "speech/timestamps.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "speech/transcription.h"

namespace velutrin::speech {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Expected times are built in float32 the way the engine builds them, never
// from decimal literals (3 x 0.08f is 0.24000001f).
float at(std::size_t frame) { return static_cast<float>(frame) * 0.08F; }

TranscriptSegment segment(std::string text, float start, float end) { return {std::move(text), start, end}; }

// A token's id is its index here. The leading space marks a word start, and the tests rely on id 5
// being a lone space and id 6 ending in a full stop.
const std::vector<std::string> kVocab = {"<unk>", " Hello", ",", " world", ".", " ", " e.g.", " one", " two", "<blk>"};

// Ids and frames pair up by position: " Hello" at frame 3, "," at 5, " world" at 9, "." at 12.
DecodingResult hello_world() {
  return make_decoding_result(kVocab, std::vector<std::int32_t>{1, 2, 3, 4}, std::vector<std::size_t>{3, 5, 9, 12});
}

TEST(MakeDecodingResult, ConcatenatesCleansAndTimesTheTokens) {
  const DecodingResult result = hello_world();
  EXPECT_EQ(result.text, "Hello, world.");
  EXPECT_THAT(result.tokens, ElementsAre(" Hello", ",", " world", "."));
  EXPECT_THAT(result.timestamps, ElementsAre(at(3), at(5), at(9), at(12)));
}

TEST(MakeDecodingResult, SkipsAnUnknownIdTogetherWithItsFrame) {
  // 99 lies past the vocabulary and -1 below it. Their frames 4 and 5 must go with them, or "
  // world" would be timed at frame 4 instead of 9.
  const DecodingResult result = make_decoding_result(kVocab, std::vector<std::int32_t>{1, 99, -1, 3},
                                                     std::vector<std::size_t>{3, 4, 5, 9});
  EXPECT_THAT(result.tokens, ElementsAre(" Hello", " world"));
  EXPECT_THAT(result.timestamps, ElementsAre(at(3), at(9)));
  EXPECT_EQ(result.text, "Hello world");
}

TEST(SegmentsForLevel, TokenLevelKeepsEveryTokenAsIs) {
  // A token lasts until the next one starts. The last has no successor and gets 0.05 s.
  EXPECT_THAT(segments_for_level(hello_world(), TranscriptTimestampLevel::token),
              ElementsAre(segment(" Hello", at(3), at(5)), segment(",", at(5), at(9)),
                          segment(" world", at(9), at(12)), segment(".", at(12), at(12) + 0.05F)));
}

TEST(SegmentsForLevel, WordLevelJoinsTokensUpToTheNextWordStart) {
  // "," has no leading space and joins "Hello", so the word ends where "," ends, at the start of "
  // world" in frame 9.
  EXPECT_THAT(segments_for_level(hello_world(), TranscriptTimestampLevel::word),
              ElementsAre(segment("Hello,", at(3), at(9)), segment("world.", at(9), at(12) + 0.05F)));
}

TEST(SegmentsForLevel, SegmentLevelCutsAfterSentencePunctuationAndShiftsBackTheSilence) {
  const auto segments = segments_for_level(hello_world(), TranscriptTimestampLevel::segment);
  ASSERT_THAT(segments, ElementsAre(segment("Hello, world.", at(3), at(12) + 0.05F)));
  // Frame 3 starts at 0.24 s, before the 0.25 s that are taken off, so the start is held at 0. The
  // end comes to 0.96 + 0.05 - 0.25, about 0.76 s.
  EXPECT_EQ(shift_segment_time(segments[0].start), 0.0F);
  EXPECT_EQ(shift_segment_time(segments[0].end), at(12) + 0.05F - 0.25F);
}

TEST(SegmentsForLevel, AbbreviationInTheMiddleClosesTheSegmentAfterIt) {
  const DecodingResult result = make_decoding_result(kVocab, std::vector<std::int32_t>{7, 6, 8},
                                                     std::vector<std::size_t>{0, 1, 2});
  // The full stop that ends "e.g." counts as the end of a sentence, so the cut falls there
  // although the text goes on.
  EXPECT_THAT(segments_for_level(result, TranscriptTimestampLevel::segment),
              ElementsAre(segment("one e.g.", at(0), at(2)), segment("two", at(2), at(2) + 0.05F)));
}

TEST(SegmentsForLevel, WordsWithoutPunctuationMakeOneSegment) {
  const DecodingResult result =
      make_decoding_result(kVocab, std::vector<std::int32_t>{7, 8}, std::vector<std::size_t>{2, 6});
  EXPECT_THAT(segments_for_level(result, TranscriptTimestampLevel::segment),
              ElementsAre(segment("one two", at(2), at(6) + 0.05F)));
}

TEST(SegmentsForLevel, SpaceOnlyTokenStandsAloneAtTokenLevelAndVanishesFromWords) {
  const DecodingResult result = make_decoding_result(kVocab, std::vector<std::int32_t>{1, 5, 3},
                                                     std::vector<std::size_t>{0, 1, 2});
  EXPECT_THAT(segments_for_level(result, TranscriptTimestampLevel::token),
              ElementsAre(segment(" Hello", at(0), at(1)), segment(" ", at(1), at(2)),
                          segment(" world", at(2), at(2) + 0.05F)));
  // The lone space's time, from frame 1 to frame 2, belongs to no word: "Hello" ends at frame 1
  // and is not stretched to the start of "world".
  EXPECT_THAT(segments_for_level(result, TranscriptTimestampLevel::word),
              ElementsAre(segment("Hello", at(0), at(1)), segment("world", at(2), at(2) + 0.05F)));
}

TEST(SegmentsForLevel, FirstTokenWithoutSpaceStartsTheFirstWord) {
  const DecodingResult result = make_decoding_result(kVocab, std::vector<std::int32_t>{2, 4, 1},
                                                     std::vector<std::size_t>{0, 1, 2});
  // "," has no leading space but opens a word because none is open yet; "." then joins it, and "
  // Hello" starts the next.
  EXPECT_THAT(segments_for_level(result, TranscriptTimestampLevel::word),
              ElementsAre(segment(",.", at(0), at(2)), segment("Hello", at(2), at(2) + 0.05F)));
}

TEST(SegmentsForLevel, NoTokensGiveNoSegmentsAtAnyLevel) {
  const DecodingResult result = make_decoding_result(kVocab, {}, {});
  EXPECT_EQ(result.text, "");
  for (auto level : {TranscriptTimestampLevel::token, TranscriptTimestampLevel::word,
                     TranscriptTimestampLevel::segment}) {
    EXPECT_THAT(segments_for_level(result, level), IsEmpty());
  }
}

TEST(SegmentsForLevel, SingleTokenAtFrameZeroLastsFiftyMilliseconds) {
  const DecodingResult result = make_decoding_result(kVocab, std::vector<std::int32_t>{1}, std::vector<std::size_t>{0});
  EXPECT_THAT(segments_for_level(result, TranscriptTimestampLevel::token), ElementsAre(segment(" Hello", 0.0F, 0.05F)));
}

TEST(GroupTokensIntoWords, WordStartMarkAlsoStartsAWord) {
  const std::vector<TimedToken> tokens = {{"a", 0.0F, 1.0F, false},
                                          {"\u2581b", 1.0F, 2.0F, false},
                                          {"c", 2.0F, 3.0F, false}};
  // U+2581 opens a word just as a leading space does, while "c" has neither and joins. The mark is
  // still in the word's text at this stage, and the word spans 1 to 3, from its first token's
  // start to its last one's end.
  const auto words = group_tokens_into_words(tokens);
  ASSERT_EQ(words.size(), 2U);
  EXPECT_EQ(words[0].text, "a");
  EXPECT_EQ(words[1].text, "\u2581bc");
  EXPECT_EQ(words[1].start, 1.0F);
  EXPECT_EQ(words[1].end, 3.0F);
  EXPECT_EQ(words[1].tokens.size(), 2U);
}

TEST(ShiftSegmentTime, ClampsBelowZeroAndNotANumber) {
  EXPECT_EQ(shift_segment_time(0.1F), 0.0F);
  // NaN equals nothing, itself included, so this passes only if it is really replaced by 0.
  EXPECT_EQ(shift_segment_time(std::numeric_limits<float>::quiet_NaN()), 0.0F);
  EXPECT_EQ(shift_segment_time(1.0F), 1.0F - 0.25F);
}

}  // namespace
}  // namespace velutrin::speech
