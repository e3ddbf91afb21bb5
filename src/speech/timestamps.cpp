/*
 * Turns decoded token ids and frame numbers into texts with start times, then cuts them into
 * tokens, words or sentences. make_decoding_result builds the result that segments_for_level
 * reads; for the coarser levels it passes through build_timed_tokens, group_tokens_into_words and,
 * for sentences, group_words_into_sentences. Each step returns fresh values and no state is
 * shared. Cleaning applies to the joined text alone, so tokens keep the leading space that marks a
 * word's start.
 */
#include "speech/timestamps.h"

#include <algorithm>
#include <utility>

#include "speech/text_cleanup.h"
#include "common/unicode.h"

namespace velutrin::speech {
namespace {

constexpr std::string_view kWordStartMark = "\u2581";

// Tokens and times are read only as far as both lists reach.
std::size_t timed_count(const DecodingResult& result) {
  return std::min(result.timestamps.size(), result.tokens.size());
}

// A token lasts until the next one starts. Starts of 0.8, 0.96 and 1.2 give ends of 0.96, 1.2 and
// 1.25; index must be below count.
float token_end(const DecodingResult& result, std::size_t index, std::size_t count) {
  return index + 1 < count ? result.timestamps[index + 1] : result.timestamps[index] + kLastTokenSeconds;
}

bool starts_word(std::string_view text) { return text.starts_with(' ') || text.starts_with(kWordStartMark); }

}  // namespace

std::vector<float> frames_to_seconds(std::span<const std::size_t> frames) {
  std::vector<float> seconds;
  seconds.reserve(frames.size());
  for (const std::size_t frame : frames) seconds.push_back(static_cast<float>(frame) * kSecondsPerFrame);
  return seconds;
}

DecodingResult make_decoding_result(std::span<const std::string> vocab, std::span<const std::int32_t> token_ids,
                                    std::span<const std::size_t> frames) {
  DecodingResult result;
  std::vector<std::size_t> kept_frames;
  const std::size_t count = std::min(token_ids.size(), frames.size());
  std::string raw;
  for (std::size_t index = 0; index < count; ++index) {
    const std::int32_t id = token_ids[index];
    if (id < 0 || static_cast<std::size_t>(id) >= vocab.size()) continue;
    const std::string& text = vocab[static_cast<std::size_t>(id)];
    raw += text;
    result.tokens.push_back(text);
    kept_frames.push_back(frames[index]);
  }
  // Cleaned after joining, because whether a space stays depends on the character that follows it,
  // which may belong to the next token.
  result.text = clean_transcript_text(raw);
  result.timestamps = frames_to_seconds(kept_frames);
  return result;
}

std::vector<TimedToken> build_timed_tokens(const DecodingResult& result) {
  const std::size_t count = timed_count(result);
  std::vector<TimedToken> tokens;
  tokens.reserve(count);
  for (std::size_t index = 0; index < count; ++index) {
    const std::string& text = result.tokens[index];
    tokens.push_back({text, result.timestamps[index], token_end(result, index, count),
                      unicode::trim(text).empty()});
  }
  return tokens;
}

TranscriptWord make_word(std::vector<TimedToken> tokens) {
  TranscriptWord word;
  std::string joined;
  for (const TimedToken& token : tokens) joined += token.text;
  word.text = std::string(unicode::trim(joined));
  // Without tokens, start and end keep their default of 0.
  if (!tokens.empty()) {
    word.start = tokens.front().start;
    word.end = tokens.back().end;
  }
  word.tokens = std::move(tokens);
  return word;
}

std::vector<TranscriptWord> group_tokens_into_words(std::span<const TimedToken> tokens) {
  std::vector<TranscriptWord> words;
  std::vector<TimedToken> current;
  const auto close_word = [&] {
    // std::exchange empties current for the next word while its tokens move into this one.
    TranscriptWord word = make_word(std::exchange(current, {}));
    if (!word.text.empty()) words.push_back(std::move(word));
  };
  for (const TimedToken& token : tokens) {
    // Blank tokens join no word, yet their start has already ended the token before them, as
    // build_timed_tokens sets ends on the full list.
    if (token.is_blank_text) continue;
    // Tokens " he", "llo", " you" close "hello" at " you"; a first token without a mark still
    // opens a word.
    if (starts_word(token.text) && !current.empty()) close_word();
    current.push_back(token);
  }
  if (!current.empty()) close_word();
  return words;
}

std::vector<TranscriptSegment> group_words_into_sentences(std::span<const TranscriptWord> words) {
  std::vector<TranscriptSegment> segments;
  std::size_t first = 0;
  for (std::size_t index = 0; index < words.size(); ++index) {
    // The mark counts anywhere in the word, as in "end.)", and the last word closes the final
    // piece even without one.
    const bool ends_sentence = words[index].text.find_first_of(".?!") != std::string::npos;
    if (!ends_sentence && index + 1 < words.size()) continue;
    TranscriptSegment segment;
    for (std::size_t member = first; member <= index; ++member) {
      if (member > first) segment.text += ' ';
      segment.text += words[member].text;
    }
    segment.start = words[first].start;
    segment.end = words[index].end;
    segments.push_back(std::move(segment));
    first = index + 1;
  }
  return segments;
}

std::vector<TranscriptSegment> segments_for_level(const DecodingResult& result, TranscriptTimestampLevel level) {
  const std::size_t count = timed_count(result);
  std::vector<TranscriptSegment> segments;
  switch (level) {
    case TranscriptTimestampLevel::token:
      segments.reserve(count);
      for (std::size_t index = 0; index < count; ++index) {
        segments.push_back({result.tokens[index], result.timestamps[index], token_end(result, index, count)});
      }
      return segments;
    case TranscriptTimestampLevel::word:
      if (result.timestamps.empty() || result.tokens.empty()) return segments;
      // The words own copies of their tokens, so the temporary token list need not outlive the
      // call.
      for (TranscriptWord& word : group_tokens_into_words(build_timed_tokens(result))) {
        segments.push_back({std::move(word.text), word.start, word.end});
      }
      return segments;
    case TranscriptTimestampLevel::segment:
      if (result.timestamps.empty() || result.tokens.empty()) return segments;
      return group_words_into_sentences(group_tokens_into_words(build_timed_tokens(result)));
  }
  return segments;
}

}  // namespace velutrin::speech
