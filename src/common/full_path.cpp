#include "common/full_path.h"

#include <string>

namespace velutrin {
namespace {

// The syntax is ASCII, and no unit of a longer UTF-8 or UTF-16 sequence is
// an ASCII character, so one reading serves both encodings.
template <class Char>
bool is_separator(Char c) {
  return c == Char('\\') || c == Char('/');
}

template <class Char>
bool is_drive_letter(Char c) {
  return (c >= Char('A') && c <= Char('Z')) || (c >= Char('a') && c <= Char('z'));
}

// "C:\" at the start of `text`; `slash_too` where Windows turns "/" into "\"
// first, which the "\\?\" form is exempt from.
template <class Char>
bool starts_with_drive_root(std::basic_string_view<Char> text, bool slash_too) {
  return text.size() >= 3 && is_drive_letter(text[0]) && text[1] == Char(':') &&
         (text[2] == Char('\\') || (slash_too && text[2] == Char('/')));
}

// The size of "server\share" and the separator after it, at the start of
// `text`; nothing when either name is missing.
template <class Char>
std::optional<std::size_t> share_root_size(std::basic_string_view<Char> text, bool slash_too) {
  const auto separates = [slash_too](Char c) { return c == Char('\\') || (slash_too && c == Char('/')); };
  std::size_t pos = 0;
  while (pos < text.size() && !separates(text[pos])) ++pos;
  if (pos == 0 || pos == text.size()) return std::nullopt;
  const std::size_t share = ++pos;
  while (pos < text.size() && !separates(text[pos])) ++pos;
  if (pos == share) return std::nullopt;
  return pos < text.size() ? pos + 1 : pos;
}

template <class Char>
bool is_unc_word(std::basic_string_view<Char> text) {
  const auto upper = [](Char c) { return c >= Char('a') && c <= Char('z') ? Char(c - Char('a') + Char('A')) : c; };
  return text.size() == 3 && upper(text[0]) == Char('U') && upper(text[1]) == Char('N') && upper(text[2]) == Char('C');
}

template <class Char>
std::optional<std::size_t> root_size(std::basic_string_view<Char> text) {
  const Char backslash('\\');
  if (starts_with_drive_root(text, true)) return 3;
  if (text.size() < 2 || !is_separator(text[0]) || !is_separator(text[1])) return std::nullopt;
  // "\\?\" and "\\.\" name the object manager's namespace: a drive or a
  // share there is a full path like any other; anything else is a device.
  if (text.size() >= 4 && (text[2] == Char('?') || text[2] == Char('.')) && is_separator(text[3])) {
    const bool literal = text[2] == Char('?');
    if (literal && (text[0] != backslash || text[1] != backslash || text[3] != backslash)) return std::nullopt;
    const auto rest = text.substr(4);
    if (starts_with_drive_root(rest, !literal)) return 4 + 3;
    if (rest.size() > 4 && is_unc_word(rest.substr(0, 3)) && (rest[3] == backslash || (!literal && rest[3] == Char('/')))) {
      if (const auto share = share_root_size(rest.substr(4), !literal)) return 4 + 4 + *share;
    }
    return std::nullopt;
  }
  if (const auto share = share_root_size(text.substr(2), true)) return 2 + *share;
  return std::nullopt;
}

}  // namespace

std::optional<std::size_t> windows_full_path_root_size(std::u16string_view text) { return root_size(text); }

std::optional<std::size_t> windows_full_path_root_size(std::string_view utf8) { return root_size(utf8); }

#if defined(_WIN32)
std::optional<std::filesystem::path> full_path_root(const std::filesystem::path& path) {
  const std::u16string text = path.u16string();
  const auto size = windows_full_path_root_size(std::u16string_view(text));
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
