// The token list of a speech model: "vocab.txt", one "text id" pair a line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "speech/engine_error.h"

namespace velutrin::speech {

// Token ids above this are refused: a list of highest id + 1 entries is
// allocated, so one bad line must not be able to ask for gigabytes (real
// models have a few thousand tokens).
inline constexpr std::uint64_t kMaxTokenId = (std::uint64_t{1} << 20) - 1;

inline constexpr std::string_view kBlankTokenText = "<blk>";

struct Vocabulary {
  std::vector<std::string> tokens;     // indexed by id; "▁" already replaced by a space
  std::optional<std::int32_t> blank;   // the id of "<blk>", when a line names it
};

// Parses the text of a token list. Malformed lines are skipped; an id beyond
// kMaxTokenId, or a blank id beyond the signed 32-bit range, is an I/O error.
[[nodiscard]] SpeechResult<Vocabulary> parse_vocabulary(std::string_view text);

// Reads and parses the file; unreadable or non-UTF-8 files are I/O errors.
[[nodiscard]] SpeechResult<Vocabulary> load_vocabulary(const std::filesystem::path& file);

}  // namespace velutrin::speech
