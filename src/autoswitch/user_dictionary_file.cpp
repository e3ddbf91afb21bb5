#include "autoswitch/user_dictionary_file.h"

#include <algorithm>
#include <set>

#include "common/unicode.h"
#include "common/utf.h"
#include "platform/file_replace.h"
#include "platform/user_data_files.h"

namespace velutrin::autoswitch {
namespace {

// Far above any list a user builds by hand; a larger file is not read.
constexpr std::size_t kUserDictionaryMaxBytes = 32U * 1024U * 1024U;

}  // namespace

std::optional<std::string> normalize_dictionary_word(std::string_view text) {
  const std::string lowered = unicode::to_lower(unicode::trim(text));
  bool has_alphanumeric = false;
  for (const char32_t c : utf8_to_utf32(lowered)) {
    if (c == U'\n') return std::nullopt;
    has_alphanumeric = has_alphanumeric || unicode::is_alphanumeric(c);
  }
  if (!has_alphanumeric) return std::nullopt;
  return lowered;
}

namespace {

// A NUL is valid UTF-8 but no letter anyone types: a line holding one is
// half of a UTF-16 text.
bool is_text_line(std::string_view line) {
  return is_valid_utf8(line) && line.find('\0') == std::string_view::npos;
}

UserDictionaryContent content_of(std::string_view text) {
  std::set<std::string> words;
  UserDictionaryContent content;
  std::string_view rest = text;
  while (!rest.empty()) {
    const std::size_t end = std::min(rest.find('\n'), rest.size());
    const std::string_view line = rest.substr(0, end);
    if (!is_text_line(line)) {
      content.foreign_lines.emplace_back(line);
    } else if (auto word = normalize_dictionary_word(line)) {
      words.insert(std::move(*word));
    }
    rest.remove_prefix(std::min(end + 1, rest.size()));
  }
  content.words.assign(words.begin(), words.end());
  return content;
}

}  // namespace

std::vector<std::string> read_user_dictionary(const std::filesystem::path& path) {
  const auto text = platform::read_user_data_file(path, kUserDictionaryMaxBytes);
  return text ? content_of(*text).words : std::vector<std::string>{};
}

Result<UserDictionaryContent> read_user_dictionary_to_change(const std::filesystem::path& path) {
  const auto text = platform::read_user_data_file_or_fault(path, kUserDictionaryMaxBytes);
  if (text) return content_of(*text);
  if (text.error().fault == platform::ReadFault::missing) return UserDictionaryContent{};
  return fail(std::string(kUserDictionaryUnreadableError) + ": " + text.error().text);
}

Status save_user_dictionary(const std::filesystem::path& path, std::vector<std::string> words,
                            const std::vector<std::string>& foreign_lines) {
  if (path.has_parent_path()) {
    if (auto folder = platform::create_private_directories(path.parent_path()); !folder) return folder;
  }
  std::sort(words.begin(), words.end());
  words.erase(std::unique(words.begin(), words.end()), words.end());
  std::string text;
  for (const std::string& word : words) {
    text += word;
    text += '\n';
  }
  for (const std::string& line : foreign_lines) {
    text += line;
    text += '\n';
  }
  return platform::write_file_atomically(path, text, platform::FileAccess::kUserOnly);
}

}  // namespace velutrin::autoswitch
