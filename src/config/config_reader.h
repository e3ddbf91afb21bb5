// Reading settings records from JSON by one set of rules, shared by the
// settings file and the record the pages send:
// - a record is an object (names exact, unknown members skipped whatever
//   their value, missing members at their defaults) or a positional array of
//   its member values in stored order (missing ones at the end take their
//   defaults; more values than members is an error);
// - types are strict: bool true/false; unsigned 32-bit a plain integer
//   0..4294967295; text a string; optional text a string or null; lists are
//   arrays of records; null anywhere else is an error;
// - one error anywhere fails the whole read. The error text names the member
//   path and the type expected, never the value (it may be the token).
#pragma once

#include <string_view>

#include "common/result.h"
#include "common/strict_json.h"
#include "config/app_config.h"

namespace velutrin::config {

// `defaults` supplies every missing member (its `general` is the default
// general record, with the system's interface language).
[[nodiscard]] Result<AppConfig> read_app_config(const Json& value, const AppConfig& defaults);

// The same from JSON text, read strictly (no byte-order mark, only space,
// tab, LF and CR around tokens, nothing after the value, valid UTF-8, no
// member named twice in any object).
[[nodiscard]] Result<AppConfig> parse_app_config(std::string_view text, const AppConfig& defaults);

// Single records, each missing member at its default.
[[nodiscard]] Result<GeneralConfig> read_general_config(const Json& value, const GeneralConfig& defaults);
[[nodiscard]] Result<KeyReplacementConfig> read_key_replacement(const Json& value);
[[nodiscard]] Result<TextReplacementConfig> read_text_replacement(const Json& value);

}  // namespace velutrin::config
