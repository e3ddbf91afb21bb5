// Writing JSON: the compact form (no whitespace, members in insertion order)
// and the string escaper that hand-written pretty writers share with it.
#pragma once

#include <string>
#include <string_view>

#include "common/strict_json.h"

namespace velutrin {

// Appends `text` as a JSON string literal, quotes included. Only the
// quotation mark, the reverse solidus and characters below U+0020 are
// escaped (\b \f \n \r \t in their short forms, others as \u00xx); every
// other character is written as UTF-8. A malformed UTF-8 sequence is written
// as U+FFFD so the output is always valid JSON.
void append_json_string(std::string& out, std::string_view text);
[[nodiscard]] std::string json_string_literal(std::string_view text);

// The compact form: no whitespace, object members in insertion order, strings
// escaped as append_json_string() does. Never throws.
[[nodiscard]] std::string to_compact_json(const Json& value);

}  // namespace velutrin
