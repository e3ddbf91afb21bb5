#include "common/json_fields.h"

#include <limits>

namespace velutrin {
namespace {

template <class T>
Status store(Result<T> read, T& target) {
  if (!read) return fail(std::move(read.error()));
  target = std::move(*read);
  return ok();
}

}  // namespace

std::string expected_type_error(std::string_view path, std::string_view what) {
  std::string text(path);
  if (!text.empty()) text += ": ";
  text += "expected ";
  text += what;
  return text;
}

Result<bool> read_json_bool(const Json& value, std::string_view path) {
  if (!value.is_boolean()) return fail(expected_type_error(path, "true or false"));
  return value.get<bool>();
}

Result<std::uint32_t> read_json_u32(const Json& value, std::string_view path) {
  // The parser keeps unsigned, signed and float tokens apart: only a token of
  // plain digits is unsigned, so signs, fractions and exponents fail here.
  if (!value.is_number_unsigned() ||
      value.get<Json::number_unsigned_t>() > std::numeric_limits<std::uint32_t>::max()) {
    return fail(expected_type_error(path, "a whole number from 0 to 4294967295"));
  }
  return static_cast<std::uint32_t>(value.get<Json::number_unsigned_t>());
}

Result<std::string> read_json_text(const Json& value, std::string_view path) {
  if (!value.is_string()) return fail(expected_type_error(path, "a string"));
  return value.get_ref<const Json::string_t&>();
}

Result<std::optional<std::string>> read_json_optional_text(const Json& value, std::string_view path) {
  if (value.is_null()) return std::optional<std::string>();
  if (!value.is_string()) return fail(expected_type_error(path, "a string or null"));
  return std::optional<std::string>(value.get_ref<const Json::string_t&>());
}

Status read_json_field(const Json& value, std::string_view path, bool& target) {
  return store(read_json_bool(value, path), target);
}

Status read_json_field(const Json& value, std::string_view path, std::uint32_t& target) {
  return store(read_json_u32(value, path), target);
}

Status read_json_field(const Json& value, std::string_view path, std::string& target) {
  return store(read_json_text(value, path), target);
}

Status read_json_field(const Json& value, std::string_view path, std::optional<std::string>& target) {
  return store(read_json_optional_text(value, path), target);
}

}  // namespace velutrin
