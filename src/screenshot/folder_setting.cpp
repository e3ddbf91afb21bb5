/*
 * Reads a typed folder text as the path meant and names the first reason why it cannot be used.
 * pasted_folder_text cleans the text; screenshot_folder_problem then judges the resolved path
 * together with that text. The Windows naming rules work on UTF-8 text in windows_name_problem,
 * apart from the path type, and are applied by screenshot_folder_problem only where the preferred
 * separator is a backslash.
 */
#include "screenshot/folder_setting.h"

#include <array>

#include "common/full_path.h"
#include "common/path_text.h"
#include "common/unicode.h"

namespace velutrin::screenshot {
namespace {

// The UTF-8 forms of the marks that change how text runs but show nothing.
constexpr std::array<std::string_view, 13> direction_marks = {
    "\u200E", "\u200F", "\u202A", "\u202B", "\u202C", "\u202D", "\u202E",
    "\u2066", "\u2067", "\u2068", "\u2069", "\u061C", "\uFEFF",
};

std::string without_direction_marks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Stepping by single bytes is enough: in valid UTF-8 the first byte of a mark cannot occur
  // inside another character. Marks in a row are dropped one per pass.
  for (std::size_t pos = 0; pos < text.size();) {
    bool mark = false;
    for (const auto candidate : direction_marks) {
      if (text.substr(pos).starts_with(candidate)) {
        pos += candidate.size();
        mark = true;
        break;
      }
    }
    if (!mark) out.push_back(text[pos++]);
  }
  return out;
}

bool is_drive_alone(std::string_view text) {
  return text.size() == 2 && text[1] == ':' &&
         ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z'));
}

bool is_reserved_windows_name(std::string_view part) {
  // "CON", "con.txt" and "CON " all name the console device.
  std::string_view base = part.substr(0, part.find('.'));
  while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
  const std::string lower = unicode::to_lower(base);
  if (lower == "con" || lower == "prn" || lower == "aux" || lower == "nul") return true;
  // Exactly one digit from 1 to 9 may follow: "lpt1" matches, "com0" and "com10" do not.
  return lower.size() == 4 && (lower.starts_with("com") || lower.starts_with("lpt")) && lower[3] >= '1' &&
         lower[3] <= '9';
}

bool has_invalid_windows_character(std::string_view part) {
  for (const char c : part) {
    // Without the cast, bytes of non-ASCII letters would be negative where char is signed and
    // count as control characters.
    if (static_cast<unsigned char>(c) < 0x20) return true;
    if (std::string_view("<>:\"|?*").find(c) != std::string_view::npos) return true;
  }
  return false;
}

}  // namespace

bool path_has_parent_step(const std::filesystem::path& path) {
  // Whole parts are compared, so a name such as "a..b" passes.
  for (const auto& part : path) {
    if (part == "..") return true;
  }
  return false;
}

std::string pasted_folder_text(std::string_view typed) {
  // The marks go first: one in front of a quote would hide the pair from the test below.
  const std::string marked = without_direction_marks(typed);
  const std::string_view text = unicode::trim(marked);
  // At least two characters, so that a lone quote is not taken as its own partner.
  if (text.size() >= 2 && (text.front() == '"' || text.front() == '\'') && text.back() == text.front()) {
    const std::string_view inside = text.substr(1, text.size() - 2);
    if (inside.find(text.front()) == std::string_view::npos) return std::string(unicode::trim(inside));
  }
  return std::string(text);
}

std::string_view folder_problem_name(FolderProblem problem) {
  switch (problem) {
    case FolderProblem::not_full: return "not_full";
    case FolderProblem::drive_only: return "drive_only";
    case FolderProblem::parent_step: return "parent_step";
    case FolderProblem::reserved_name: return "reserved_name";
    case FolderProblem::invalid_character: return "invalid_character";
  }
  return "not_full";
}

std::optional<FolderVerdict> windows_name_problem(std::string_view utf8) {
  // The root is skipped because the colon of a drive would count as an invalid character. After
  // it, "Shots\con.txt" passes "Shots" and reports "con.txt" as reserved.
  std::string_view rest = utf8.substr(windows_full_path_root_size(utf8).value_or(0));
  while (!rest.empty()) {
    const auto end = rest.find_first_of("\\/");
    const std::string_view part = rest.substr(0, end);
    if (!part.empty() && part != "." && part != "..") {
      if (is_reserved_windows_name(part)) return FolderVerdict{FolderProblem::reserved_name, std::string(part)};
      if (has_invalid_windows_character(part)) return FolderVerdict{FolderProblem::invalid_character, std::string(part)};
    }
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return std::nullopt;
}

std::optional<FolderVerdict> screenshot_folder_problem(const std::filesystem::path& folder, std::string_view meant) {
  constexpr bool windows = std::filesystem::path::preferred_separator == '\\';
  // The first match decides the answer, so a drive alone is named before the general test for a
  // full path.
  if (windows && is_drive_alone(meant)) return FolderVerdict{FolderProblem::drive_only, std::string(meant)};
  if (!is_full_path(folder)) return FolderVerdict{FolderProblem::not_full, {}};
  if (path_has_parent_step(folder)) return FolderVerdict{FolderProblem::parent_step, {}};
  if (windows) return windows_name_problem(path_to_utf8(folder));
  return std::nullopt;
}

}  // namespace velutrin::screenshot
