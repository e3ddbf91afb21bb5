// Typed readers for the fields of a record read from strict JSON. Each takes
// the value and its member path and either yields the typed value or an error
// text such as "general.theme: expected a string" (the path and the expected
// type, never the value found). null is accepted only by the optional reader.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "common/strict_json.h"

namespace velutrin {

// true or false only.
[[nodiscard]] Result<bool> read_json_bool(const Json& value, std::string_view path);

// A JSON integer 0..4294967295 written without sign, fraction or exponent:
// "1.0", "1e2", "-0", "-1" and "4294967296" are all rejected. The check uses
// the token kind the parser recorded (unsigned), so it is meant for parsed
// documents: a value built in code from a signed type, Json(5), is signed.
[[nodiscard]] Result<std::uint32_t> read_json_u32(const Json& value, std::string_view path);

// A string.
[[nodiscard]] Result<std::string> read_json_text(const Json& value, std::string_view path);

// A string, or null for "absent".
[[nodiscard]] Result<std::optional<std::string>> read_json_optional_text(const Json& value, std::string_view path);

// The same readers in a form that stores into an existing field, so a record
// reader can treat its members uniformly:
//   if (auto s = read_json_field(member, path, cfg.theme); !s) return s;
// On error `target` is left unchanged.
[[nodiscard]] Status read_json_field(const Json& value, std::string_view path, bool& target);
[[nodiscard]] Status read_json_field(const Json& value, std::string_view path, std::uint32_t& target);
[[nodiscard]] Status read_json_field(const Json& value, std::string_view path, std::string& target);
[[nodiscard]] Status read_json_field(const Json& value, std::string_view path, std::optional<std::string>& target);

// "<path>: expected <what>" ("expected <what>" at the top level), the common
// shape of every type error, for record readers' own checks such as
// expected_type_error(path, "an object or an array").
[[nodiscard]] std::string expected_type_error(std::string_view path, std::string_view what);

}  // namespace velutrin
