// From emitted tokens and their encoder frames to text and timed pieces.
// Plain computation on lists and texts: nothing here touches a model graph.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "speech/transcript.h"

namespace velutrin::speech {

// One encoder frame lasts 80 ms.
inline constexpr float kSecondsPerFrame = 0.08F;
// The length given to the last token, which has no successor to end it.
inline constexpr float kLastTokenSeconds = 0.05F;

// The decoding of one utterance.
struct DecodingResult {
  std::string text;               // cleaned
  std::vector<float> timestamps;  // start of each token, seconds
  std::vector<std::string> tokens;  // text of each token (a word-initial one starts with a space)
};

struct TimedToken {
  std::string text;
  float start = 0.0F;
  float end = 0.0F;
  bool is_blank_text = false;  // nothing but white space
};

struct TranscriptWord {
  std::string text;
  std::vector<TimedToken> tokens;
  float start = 0.0F;
  float end = 0.0F;
};

// Token ids outside `vocab` are skipped together with their frame, so the
// remaining tokens keep their own times.
[[nodiscard]] DecodingResult make_decoding_result(std::span<const std::string> vocab,
                                                  std::span<const std::int32_t> token_ids,
                                                  std::span<const std::size_t> frames);

[[nodiscard]] std::vector<float> frames_to_seconds(std::span<const std::size_t> frames);

[[nodiscard]] std::vector<TranscriptSegment> segments_for_level(const DecodingResult& result,
                                                                TranscriptTimestampLevel level);

[[nodiscard]] std::vector<TimedToken> build_timed_tokens(const DecodingResult& result);
[[nodiscard]] std::vector<TranscriptWord> group_tokens_into_words(std::span<const TimedToken> tokens);
[[nodiscard]] TranscriptWord make_word(std::vector<TimedToken> tokens);
[[nodiscard]] std::vector<TranscriptSegment> group_words_into_sentences(std::span<const TranscriptWord> words);

}  // namespace velutrin::speech
