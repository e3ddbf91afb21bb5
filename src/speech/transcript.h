// What a transcription gives back: the cleaned text and its timed pieces.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velutrin::speech {

// How the timed pieces of a transcript are cut.
enum class TranscriptTimestampLevel : std::uint8_t {
  token = 0,    // one piece per emitted token
  word = 1,     // one piece per word
  segment = 2,  // one piece per run of words up to one holding ".", "?" or "!"
};

struct TranscriptSegment {
  std::string text;
  float start = 0.0F;  // seconds
  float end = 0.0F;    // seconds

  friend bool operator==(const TranscriptSegment&, const TranscriptSegment&) = default;
};

struct Transcript {
  std::string text;
  // Always present in a transcription's result, possibly empty.
  std::optional<std::vector<TranscriptSegment>> segments;
};

}  // namespace velutrin::speech
