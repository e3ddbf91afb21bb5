#include "autoswitch/user_dictionary_file.h"

#include <algorithm>
#include <fstream>
#include <set>
#include <system_error>

#include "common/unicode.h"
#include "common/utf.h"
#include "platform/file_replace.h"

namespace velutrin::autoswitch {
namespace {

bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

std::optional<std::string> read_whole_file(const std::filesystem::path& path) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  if (error) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text(static_cast<std::size_t>(size), '\0');
  in.read(text.data(), static_cast<std::streamsize>(size));
  if (in.gcount() != static_cast<std::streamsize>(size)) return std::nullopt;
  return text;
}

}  // namespace

std::optional<std::string> normalize_dictionary_word(std::string_view text) {
  const std::string lowered = unicode::to_lower(unicode::trim(text));
  bool has_alphanumeric = false;
  for (const char32_t c : utf8_to_utf32(lowered)) {
    if (unicode::is_white_space(c) || is_control(c)) return std::nullopt;
    has_alphanumeric = has_alphanumeric || unicode::is_alphanumeric(c);
  }
  if (!has_alphanumeric) return std::nullopt;
  return lowered;
}

std::vector<std::string> read_user_dictionary(const std::filesystem::path& path) {
  const std::optional<std::string> text = read_whole_file(path);
  if (!text || !is_valid_utf8(*text)) return {};
  std::set<std::string> words;
  std::string_view rest = *text;
  while (!rest.empty()) {
    const std::size_t end = std::min(rest.find('\n'), rest.size());
    if (auto word = normalize_dictionary_word(rest.substr(0, end))) words.insert(std::move(*word));
    rest.remove_prefix(std::min(end + 1, rest.size()));
  }
  return {words.begin(), words.end()};
}

Status save_user_dictionary(const std::filesystem::path& path, std::vector<std::string> words) {
  std::error_code error;
  if (path.has_parent_path()) {
    std::filesystem::create_directories(path.parent_path(), error);
    if (error) return fail(error.message());
  }
  std::sort(words.begin(), words.end());
  words.erase(std::unique(words.begin(), words.end()), words.end());
  std::string text;
  for (const std::string& word : words) {
    text += word;
    text += '\n';
  }
  return platform::write_file_atomically(path, text);
}

}  // namespace velutrin::autoswitch
