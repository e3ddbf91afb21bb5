#include "autoswitch/user_dictionary_file.h"

#include <algorithm>
#include <set>

#include "common/path_text.h"
#include "common/unicode.h"
#include "common/utf.h"
#include "platform/file_replace.h"
#include "platform/user_data_files.h"

namespace velutrin::autoswitch {
namespace {

// Far above any list a user builds by hand; a larger file is not read.
constexpr std::size_t kUserDictionaryMaxBytes = 32U * 1024U * 1024U;

// U+FEFF: a byte-order mark met inside a text, as where two marked files
// were joined into one. It is no part of the word beside it.
constexpr std::string_view kZeroWidthNoBreakSpace = "\xEF\xBB\xBF";

std::string_view trimmed_of_marks(std::string_view text) {
  for (;;) {
    text = unicode::trim(text);
    if (text.starts_with(kZeroWidthNoBreakSpace)) {
      text.remove_prefix(kZeroWidthNoBreakSpace.size());
    } else if (text.ends_with(kZeroWidthNoBreakSpace)) {
      text.remove_suffix(kZeroWidthNoBreakSpace.size());
    } else {
      return text;
    }
  }
}

}  // namespace

std::optional<std::string> normalize_dictionary_word(std::string_view text) {
  const std::string lowered = unicode::to_lower(trimmed_of_marks(text));
  bool has_alphanumeric = false;
  for (const char32_t c : utf8_to_utf32(lowered)) {
    // A NUL is no letter anyone types, and a file holding one reads as UTF-16.
    if (c == U'\n' || c == U'\0') return std::nullopt;
    has_alphanumeric = has_alphanumeric || unicode::is_alphanumeric(c);
  }
  if (!has_alphanumeric) return std::nullopt;
  return lowered;
}

namespace {

UserDictionaryContent content_of(std::string_view bytes) {
  std::set<std::string> words;
  UserDictionaryContent content;
  content.form = text_form_of(bytes);
  for (const DictionaryFileLine& line : lines_of(bytes, content.form)) {
    if (!line.text) {
      content.foreign_lines.emplace_back(line.bytes);
    } else if (auto word = normalize_dictionary_word(*line.text)) {
      words.insert(std::move(*word));
    }
  }
  content.words.assign(words.begin(), words.end());
  return content;
}

// UTF-16 without a byte-order mark: its NULs tell it from UTF-8, but not
// which byte of a unit comes first. Words written beside it in UTF-8 would
// leave a file no editor reads.
bool unmarked_utf16(std::string_view bytes) {
  return text_form_of(bytes) == DictionaryTextForm::utf8 && bytes.find('\0') != std::string_view::npos;
}

}  // namespace

std::vector<std::string> read_user_dictionary(const std::filesystem::path& path) {
  const auto text = platform::read_user_data_file(path, kUserDictionaryMaxBytes);
  return text ? content_of(*text).words : std::vector<std::string>{};
}

Result<UserDictionaryContent> read_user_dictionary_to_change(const std::filesystem::path& path) {
  const auto text = platform::read_user_data_file_or_fault(path, kUserDictionaryMaxBytes);
  if (text && unmarked_utf16(*text)) {
    return fail(std::string(kUserDictionaryUnreadableError) + ": " + path_to_shown_text(path) + ": " +
                std::string(kUnmarkedUtf16Reason));
  }
  if (text) return content_of(*text);
  if (text.error().fault == platform::ReadFault::missing) return UserDictionaryContent{};
  return fail(std::string(kUserDictionaryUnreadableError) + ": " + text.error().text);
}

Status save_user_dictionary(const std::filesystem::path& path, std::vector<std::string> words,
                            const std::vector<std::string>& foreign_lines, DictionaryTextForm form) {
  if (path.has_parent_path()) {
    if (auto folder = platform::create_private_directories(path.parent_path()); !folder) return folder;
  }
  std::sort(words.begin(), words.end());
  words.erase(std::unique(words.begin(), words.end()), words.end());
  std::string lines;
  for (const std::string& word : words) {
    lines += word;
    lines += '\n';
  }
  const std::string line_end = encoded_in("\n", form);
  std::string text(byte_order_mark(form));
  text += encoded_in(lines, form);
  // In UTF-16 only the unended last line of a file can hold an odd byte;
  // written anywhere else it would shift every unit after it.
  std::string odd_tail;
  for (const std::string& line : foreign_lines) {
    if (line_end.size() == 2 && line.size() % 2 != 0) {
      odd_tail += line;
      continue;
    }
    text += line;
    text += line_end;
  }
  text += odd_tail;
  // A plain file whose first line is not text may begin with bytes that
  // read as a byte-order mark once the lines before it are gone: a blank
  // first line keeps it read as it was.
  if (form == DictionaryTextForm::utf8 && text_form_of(text) != DictionaryTextForm::utf8) {
    std::string after_blank_line(1, '\n');
    after_blank_line += text;
    text = std::move(after_blank_line);
  }
  return platform::write_file_atomically(path, text, platform::FileAccess::kUserOnly);
}

}  // namespace velutrin::autoswitch
