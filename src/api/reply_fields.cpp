/*
 * Turns members of a parsed JSON object into typed targets and reports a bad one as a failed
 * Status. The readers look the member up through json_member, so a missing key is settled before
 * its kind is examined. The integer readers write their target only once the value has passed the
 * check, so a failed read leaves the old number there.
 */
#include "api/reply_fields.h"

#include <limits>

#include "common/json_fields.h"

namespace velutrin::api {

const Json* json_member(const Json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  const auto found = object.find(key);
  // The pointer refers into `object`, so it is usable only while that object lives unchanged.
  return found == object.end() ? nullptr : &*found;
}

Status read_required_text(const Json& object, std::string_view key, std::string& target) {
  const Json* member = json_member(object, key);
  if (member == nullptr) return fail(std::string(key) + ": missing");
  return read_json_field(*member, key, target);
}

Status read_optional_text(const Json& object, std::string_view key, std::optional<std::string>& target) {
  const Json* member = json_member(object, key);
  // Absence counts as success and does not touch the target: a variable used twice keeps its
  // earlier text.
  if (member == nullptr) return ok();
  return read_json_field(*member, key, target);
}

Status read_required_i32(const Json& object, std::string_view key, std::int32_t& target) {
  const Json* member = json_member(object, key);
  if (member == nullptr) return fail(std::string(key) + ": missing");
  const auto bad = [&] { return fail(expected_type_error(key, "a whole number from -2147483648 to 2147483647")); };
  // The parser records plain digits as unsigned, a leading minus as signed and
  // anything with a fraction or exponent ("1.0", "1e2") as a float.
  if (member->is_number_unsigned()) {
    const auto value = member->get<Json::number_unsigned_t>();
    // The limit is compared in the unsigned type: narrowed first, 4294967295 would become -1 and
    // pass.
    if (value > static_cast<Json::number_unsigned_t>(std::numeric_limits<std::int32_t>::max())) return bad();
    target = static_cast<std::int32_t>(value);
    return ok();
  }
  if (member->is_number_integer()) {
    const auto value = member->get<Json::number_integer_t>();
    if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max()) {
      return bad();
    }
    target = static_cast<std::int32_t>(value);
    return ok();
  }
  return bad();
}

Status read_optional_u64(const Json& object, std::string_view key, std::uint64_t& target) {
  const Json* member = json_member(object, key);
  if (member == nullptr) {
    target = 0;
    return ok();
  }
  // A value of -1, 1.0 or null ends here, since none of them is recorded as unsigned.
  if (!member->is_number_unsigned()) return fail(expected_type_error(key, "a whole number from 0"));
  target = member->get<Json::number_unsigned_t>();
  return ok();
}

}  // namespace velutrin::api
