// The user dictionary files (`dicts/en_user.txt`, `dicts/ru_user.txt`): one
// trimmed, lower-case word a line, unique, sorted by byte value, every line
// ended by "\n"; an empty dictionary is an empty file. Reading accepts any
// text and keeps what normalises. A line that is no text to us (another code
// page, UTF-16, a stray byte) is not read as a word, and an edit writes it
// back after the words, byte for byte: it is the user's, and only they can
// tell what it says. A file marked as UTF-16 or as UTF-8 with a byte-order
// mark is read in that form and written back in it, mark first.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "autoswitch/user_dictionary_text_form.h"
#include "common/result.h"

namespace velutrin::autoswitch {

// How an edit refused over a file that cannot be read begins; the settings
// page knows it by these words and says it in the user's language, followed
// by the system's reason.
inline constexpr std::string_view kUserDictionaryUnreadableError =
    "The user dictionary cannot be read, so nothing was changed";

// Why a file in UTF-16 without a byte-order mark is not changed.
inline constexpr std::string_view kUnmarkedUtf16Reason =
    "the file is UTF-16 without a byte-order mark; save it as UTF-8, or as UTF-16 with one";

// Trimmed and lower-cased, with at least one letter or digit; inner spaces
// stay ("new york"). A text with a line break inside is no word: it would be
// written as several lines and read back as several words.
[[nodiscard]] std::optional<std::string> normalize_dictionary_word(std::string_view text);

// The words of a user dictionary file; a missing or unreadable file is an
// empty dictionary.
[[nodiscard]] std::vector<std::string> read_user_dictionary(const std::filesystem::path& path);

// A user dictionary file as it is changed: its words, the lines that are no
// text to us, each as its bytes were without the line end, and the form it
// is written back in.
struct UserDictionaryContent {
  std::vector<std::string> words;
  std::vector<std::string> foreign_lines;
  DictionaryTextForm form = DictionaryTextForm::utf8;
};

// The content to change and save again: only a file that is not there is an
// empty dictionary. One the system cannot read now (an input/output error,
// no file handles left) or that cannot be read as it is fails, so a save
// never replaces the user's words with a list that lacks them; so does one
// in UTF-16 without a byte-order mark, which an edit could only mix with
// UTF-8.
[[nodiscard]] Result<UserDictionaryContent> read_user_dictionary_to_change(const std::filesystem::path& path);

// Writes the words in the file format and then the foreign lines as they
// were, in `form` (its mark first), through a temporary file renamed over
// the old one, so a crash or a full disk never truncates the dictionary.
[[nodiscard]] Status save_user_dictionary(const std::filesystem::path& path, std::vector<std::string> words,
                                          const std::vector<std::string>& foreign_lines = {},
                                          DictionaryTextForm form = DictionaryTextForm::utf8);

}  // namespace velutrin::autoswitch
