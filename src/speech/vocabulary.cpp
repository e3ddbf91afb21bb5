/*
 * Reads a token list into texts indexed by id. load_vocabulary fetches the file under a size cap,
 * checks its encoding and passes the text to parse_vocabulary. That first collects the lines'
 * entries and the highest id, then sizes the list once and fills it, so ids may come in any order
 * and the blank can be judged against the final list.
 */
#include "speech/vocabulary.h"

#include <array>
#include <limits>
#include <system_error>
#include <utility>

#include "common/utf.h"
#include "speech/onnx_session.h"
#include "speech/speech_log.h"
#include "common/unicode.h"
#include "platform/user_data_files.h"

namespace velutrin::speech {
namespace {

constexpr std::string_view kWordStartMark = "\u2581";

// "+"? then one or more decimal digits, within 64 bits.
std::optional<std::uint64_t> parse_token_id(std::string_view field) {
  if (!field.empty() && field.front() == '+') field.remove_prefix(1);
  if (field.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : field) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, so value never wraps. After 1844674407370955161 a digit 5 just
    // reaches the maximum, while 6 is refused.
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

// Replaces every mark, also inside a token; the text between marks is copied unchanged.
std::string replace_word_start_marks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t mark = text.find(kWordStartMark, pos);
    if (mark == std::string_view::npos) {
      out.append(text.substr(pos));
      break;
    }
    out.append(text.substr(pos, mark - pos));
    out.push_back(' ');
    pos = mark + kWordStartMark.size();
  }
  return out;
}

// The text member points into the parsed text, so entries are usable only while that lives.
struct Entry {
  std::string_view text;
  std::uint64_t id;
};

// The model's vocabulary has some thousands of short lines; a file far
// larger is not a vocabulary and is not read.
constexpr std::size_t kVocabularyMaxBytes = 16U * 1024U * 1024U;

}  // namespace

SpeechResult<Vocabulary> parse_vocabulary(std::string_view text) {
  std::vector<Entry> entries;
  std::optional<std::uint64_t> blank;
  std::uint64_t highest = 0;
  std::size_t line_start = 0;
  while (line_start < text.size()) {
    std::size_t line_end = text.find('\n', line_start);
    // Taken before line_end is clamped, so a last line without LF ends the loop.
    const std::size_t next = line_end == std::string_view::npos ? text.size() : line_end + 1;
    if (line_end == std::string_view::npos) line_end = text.size();
    std::string_view line = text.substr(line_start, line_end - line_start);
    line_start = next;
    // A CR before the LF goes with it; any other trailing CR is white space
    // and goes with the trim.
    line = unicode::trim_end(line);

    // The text ends at the first space and the id at the next, so "ab 7 x" gives "ab" and 7. A
    // second space right after the first leaves an empty id, and the line is skipped.
    const std::size_t first_space = line.find(' ');
    if (first_space == std::string_view::npos) continue;
    const std::string_view token_text = line.substr(0, first_space);
    const std::string_view rest = line.substr(first_space + 1);
    const std::string_view id_field = rest.substr(0, rest.find(' '));
    const auto id = parse_token_id(id_field);
    if (!id) continue;
    // Refused here, before highest can size the list.
    if (*id > kMaxTokenId) {
      return io_error("Token id " + std::to_string(*id) + " in vocabulary is above the limit of " +
                      std::to_string(kMaxTokenId));
    }
    if (token_text == kBlankTokenText) blank = *id;
    if (*id > highest) highest = *id;
    entries.push_back({token_text, *id});
  }

  Vocabulary vocabulary;
  if (blank) {
    if (*blank > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
      return io_error("Blank token id " + std::to_string(*blank) + " does not fit a signed 32-bit id");
    }
    vocabulary.blank = static_cast<std::int32_t>(*blank);
  }
  // Ids no line names keep an empty text, and of lines sharing an id the last wins. With no usable
  // line the list holds one empty text.
  vocabulary.tokens.resize(static_cast<std::size_t>(highest) + 1);
  for (const Entry& entry : entries) {
    vocabulary.tokens[static_cast<std::size_t>(entry.id)] = replace_word_start_marks(entry.text);
  }
  // A later line that gave the blank's id to another token wins for the id,
  // so the blank is no longer there.
  if (vocabulary.blank && vocabulary.tokens[static_cast<std::size_t>(*vocabulary.blank)] != kBlankTokenText) {
    // "<blk> 3" followed by "a 3" ends here.
    vocabulary.blank.reset();
  }
  return vocabulary;
}

SpeechResult<Vocabulary> load_vocabulary(const std::filesystem::path& file) {
  auto content = platform::read_user_data_file(file, kVocabularyMaxBytes);
  if (!content) return io_error("Cannot read the vocabulary: " + content.error());
  if (!is_valid_utf8(*content)) return io_error("Vocabulary file " + path_text(file) + " is not valid UTF-8");
  // A list without a blank is no error here: blank stays empty, for the caller to check.
  auto vocabulary = parse_vocabulary(*content);
  if (vocabulary && log_enabled(LogLevel::info)) {
    log_at(LogLevel::info, "Loaded " + std::to_string(vocabulary->tokens.size()) + " vocab tokens from " +
                               path_text(file));
  }
  return vocabulary;
}

}  // namespace velutrin::speech
