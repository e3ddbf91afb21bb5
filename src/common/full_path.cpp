#include "common/full_path.h"

#include <string>

namespace velutrin {
namespace {

bool is_separator(char16_t c) { return c == u'\\' || c == u'/'; }

bool is_drive_letter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

// "C:\" at the start of `text`; `slash_too` where Windows turns "/" into "\"
// first, which the "\\?\" form is exempt from.
bool starts_with_drive_root(std::u16string_view text, bool slash_too) {
  return text.size() >= 3 && is_drive_letter(text[0]) && text[1] == u':' &&
         (text[2] == u'\\' || (slash_too && text[2] == u'/'));
}

// The size of "server\share" and the separator after it, at the start of
// `text`; nothing when either name is missing.
std::optional<std::size_t> share_root_size(std::u16string_view text, bool slash_too) {
  const auto separates = [slash_too](char16_t c) { return c == u'\\' || (slash_too && c == u'/'); };
  std::size_t pos = 0;
  while (pos < text.size() && !separates(text[pos])) ++pos;
  if (pos == 0 || pos == text.size()) return std::nullopt;
  const std::size_t share = ++pos;
  while (pos < text.size() && !separates(text[pos])) ++pos;
  if (pos == share) return std::nullopt;
  return pos < text.size() ? pos + 1 : pos;
}

bool equals_ignoring_ascii_case(std::u16string_view text, std::u16string_view upper) {
  if (text.size() != upper.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i] >= u'a' && text[i] <= u'z' ? static_cast<char16_t>(text[i] - u'a' + u'A') : text[i];
    if (c != upper[i]) return false;
  }
  return true;
}

}  // namespace

std::optional<std::size_t> windows_full_path_root_size(std::u16string_view text) {
  if (starts_with_drive_root(text, true)) return 3;
  if (text.size() < 2 || !is_separator(text[0]) || !is_separator(text[1])) return std::nullopt;
  // "\\?\" and "\\.\" name the object manager's namespace: a drive or a
  // share there is a full path like any other; anything else is a device.
  if (text.size() >= 4 && (text[2] == u'?' || text[2] == u'.') && is_separator(text[3])) {
    const bool literal = text[2] == u'?';
    if (literal && (text[0] != u'\\' || text[1] != u'\\' || text[3] != u'\\')) return std::nullopt;
    const auto rest = text.substr(4);
    if (starts_with_drive_root(rest, !literal)) return 4 + 3;
    if (rest.size() > 4 && equals_ignoring_ascii_case(rest.substr(0, 3), u"UNC") &&
        (rest[3] == u'\\' || (!literal && rest[3] == u'/'))) {
      if (const auto share = share_root_size(rest.substr(4), !literal)) return 4 + 4 + *share;
    }
    return std::nullopt;
  }
  if (const auto share = share_root_size(text.substr(2), true)) return 2 + *share;
  return std::nullopt;
}

#if defined(_WIN32)
std::optional<std::filesystem::path> full_path_root(const std::filesystem::path& path) {
  const std::u16string text = path.u16string();
  const auto size = windows_full_path_root_size(text);
  if (!size) return std::nullopt;
  return std::filesystem::path(text.substr(0, *size));
}
#else
std::optional<std::filesystem::path> full_path_root(const std::filesystem::path& path) {
  if (!path.is_absolute()) return std::nullopt;
  return path.root_path();
}
#endif

bool is_full_path(const std::filesystem::path& path) { return full_path_root(path).has_value(); }

}  // namespace velutrin
