// Member readers for the service replies: required and optional members of
// an object, and the integer kinds the account profile uses. Error texts
// name the member and the expected type, never the value.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "common/strict_json.h"

namespace velutrin::api {

// The member named `key`, or null.
[[nodiscard]] const Json* json_member(const Json& object, std::string_view key);

// A required text member.
[[nodiscard]] Status read_required_text(const Json& object, std::string_view key, std::string& target);
// An optional text member: absent or null leaves nothing.
[[nodiscard]] Status read_optional_text(const Json& object, std::string_view key, std::optional<std::string>& target);
// A required integer -2147483648..2147483647 written without fraction or exponent.
[[nodiscard]] Status read_required_i32(const Json& object, std::string_view key, std::int32_t& target);
// An optional integer 0..2^64-1 without sign, fraction or exponent; absent gives 0.
[[nodiscard]] Status read_optional_u64(const Json& object, std::string_view key, std::uint64_t& target);

}  // namespace velutrin::api
