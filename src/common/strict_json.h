// Reading JSON strictly. nlohmann's parser is lenient where our files and
// page requests must not be: it keeps the last of two equal member names,
// skips a UTF-8 byte-order mark and reports errors with the text it just read.
// parse_strict_json() rejects all of those, and its error texts name where the
// problem is (a member path or a byte offset) but never echo a string value,
// because a value may be a secret such as the account token.
#pragma once

#include <cstddef>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/result.h"

namespace velutrin {

// Objects keep their members in the order they were read or inserted, so
// writers reproduce declaration order.
using Json = nlohmann::ordered_json;

// Deeper documents are rejected: nothing we read nests more than a few
// levels, and code that walks a document recursively stays far from the
// stack's end.
inline constexpr std::size_t kMaxJsonDepth = 256;

// Parses exactly one JSON value. Rejected, each with its own error text:
// a byte-order mark; whitespace other than space, tab, LF and CR; anything
// after the value; malformed UTF-8 anywhere; a member name repeated within
// one object at any depth; nesting deeper than kMaxJsonDepth.
// Integers and fractions stay apart in the result: "1" is unsigned, "-1"
// signed, "1.0" and "1e2" are floats (see json_fields.h).
[[nodiscard]] Result<Json> parse_strict_json(std::string_view text);

}  // namespace velutrin
