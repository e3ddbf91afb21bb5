// The screenshot folder as the user enters it: the text a paste brings
// (Explorer's "Copy as path" quotes it, a terminal quotes a name with
// blanks, a file's Properties put an invisible direction mark before it)
// read as the folder meant, and, for a folder Save could not write into,
// what is wrong with it in words the user can act on.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace velutrin::screenshot {

// The folder meant by a typed or pasted text: blanks around it and the
// invisible Unicode direction marks (U+200E, U+200F, U+202A..U+202E,
// U+2066..U+2069, U+061C, U+FEFF) anywhere in it dropped, then the whole
// inside of one pair of double or single quotes taken, blanks inside
// trimmed. A quote character inside the pair leaves the text as it is.
[[nodiscard]] std::string pasted_folder_text(std::string_view typed);

// Whether a part of `path` is "..": a page-given path must not climb out of
// where it points.
[[nodiscard]] bool path_has_parent_step(const std::filesystem::path& path);

// Why a folder cannot hold screenshots. The names are the ones the settings
// page receives.
enum class FolderProblem {
  not_full,           // read from the current folder: "Shots", "C:Shots"
  drive_only,         // Windows: "D:" alone
  parent_step,        // a ".." part
  reserved_name,      // Windows: a part named CON, PRN, AUX, NUL, COM1..9, LPT1..9
  invalid_character,  // Windows: a part holding < > : " | ? * or a control character
};

[[nodiscard]] std::string_view folder_problem_name(FolderProblem problem);

struct FolderVerdict {
  FolderProblem problem;
  std::string part;  // the folder name at fault, for the two naming problems
};

// Whether `folder` (the setting read by pasted_folder_text, "~" resolved)
// is one Save can write into on this system; nothing when it is. `meant`
// is the text it was read from, for "D:" alone.
[[nodiscard]] std::optional<FolderVerdict> screenshot_folder_problem(const std::filesystem::path& folder,
                                                                     std::string_view meant);

// The first part of the path `utf8`, after its root, that Windows cannot
// create as a file or folder name, and why; nothing when every part can be
// made. Text, so that the rule can be checked on every system.
[[nodiscard]] std::optional<FolderVerdict> windows_name_problem(std::string_view utf8);

}  // namespace velutrin::screenshot
