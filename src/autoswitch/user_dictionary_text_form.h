// The encodings a user dictionary file is read in and written back in. A
// file edited by hand may come from an editor that saves UTF-16 with a
// byte-order mark (Notepad's "Unicode") or UTF-8 with one: its mark says so,
// and the file keeps that form through every edit, since one file in two
// encodings is one no editor reads again.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velutrin::autoswitch {

enum class DictionaryTextForm : std::uint8_t { utf8, utf8_with_mark, utf16le, utf16be };

// The form a file's bytes are in, told by their byte-order mark; plain UTF-8
// without one.
[[nodiscard]] DictionaryTextForm text_form_of(std::string_view bytes);

// The form's byte-order mark; empty for plain UTF-8.
[[nodiscard]] std::string_view byte_order_mark(DictionaryTextForm form);

// The name the settings page shows for a form other than plain UTF-8.
[[nodiscard]] std::optional<std::string_view> text_form_name(DictionaryTextForm form);

// One line of a file: its bytes in the file's form, without the mark and the
// line end, and the line as UTF-8 when it is text in that form (well-formed,
// no NUL).
struct DictionaryFileLine {
  std::string_view bytes;
  std::optional<std::string> text;
};

// The lines of `bytes` (the whole file, mark included), split at the form's
// line feed. An odd last byte of a UTF-16 file stays with its last line.
[[nodiscard]] std::vector<DictionaryFileLine> lines_of(std::string_view bytes, DictionaryTextForm form);

// UTF-8 `text` in the form, without a mark.
[[nodiscard]] std::string encoded_in(std::string_view text, DictionaryTextForm form);

}  // namespace velutrin::autoswitch
