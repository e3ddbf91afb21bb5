#include "commands/arguments.h"

#include <limits>

namespace velutrin::commands {
namespace {

// A JSON integer token as a signed 128-bit-free pair: negative values as
// int64, the rest as uint64. Floats are never integers here.
std::optional<std::uint64_t> non_negative(const Json& value) {
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  if (value.is_number_integer()) {
    const auto signed_value = value.get<std::int64_t>();
    if (signed_value >= 0) return static_cast<std::uint64_t>(signed_value);
  }
  return std::nullopt;
}

std::string kind_of(const Json& value) {
  if (value.is_null()) return "null";
  if (value.is_boolean()) return "a boolean";
  if (value.is_number_float()) return "a number with a fraction part";
  if (value.is_number()) return "the integer " + value.dump();
  if (value.is_string()) return "a string";
  if (value.is_array()) return "an array";
  return "an object";
}

}  // namespace

Result<ArgValue> decode_value(const Json* value, ArgType type, const platform::Channel* channel) {
  const auto expected = [&](std::string_view what) {
    return fail("expected " + std::string(what) + ", found " + (value ? kind_of(*value) : std::string("nothing")));
  };
  switch (type) {
    case ArgType::text:
      if (value && value->is_string()) return ArgValue(value->get<std::string>());
      return expected("a string");
    case ArgType::boolean:
      if (value && value->is_boolean()) return ArgValue(value->get<bool>());
      return expected("a boolean");
    case ArgType::u32:
      if (value && !value->is_number_float()) {
        const auto number = non_negative(*value);
        if (number && *number <= std::numeric_limits<std::uint32_t>::max()) {
          return ArgValue(static_cast<std::uint32_t>(*number));
        }
      }
      return expected("an integer from 0 to 4294967295");
    case ArgType::i32:
      if (value && value->is_number_integer() && !value->is_number_unsigned()) {
        const auto number = value->get<std::int64_t>();
        if (number >= std::numeric_limits<std::int32_t>::min() && number <= std::numeric_limits<std::int32_t>::max()) {
          return ArgValue(static_cast<std::int32_t>(number));
        }
      }
      if (value && value->is_number_unsigned() &&
          value->get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
        return ArgValue(static_cast<std::int32_t>(value->get<std::uint64_t>()));
      }
      return expected("an integer from -2147483648 to 2147483647");
    case ArgType::u64:
      if (value && !value->is_number_float()) {
        if (const auto number = non_negative(*value)) return ArgValue(*number);
      }
      return expected("a non-negative integer");
    case ArgType::optional_text:
      if (!value || value->is_null()) return ArgValue(std::optional<std::string>());
      if (value->is_string()) return ArgValue(std::optional<std::string>(value->get<std::string>()));
      return expected("a string or null");
    case ArgType::optional_u64:
      if (!value || value->is_null()) return ArgValue(std::optional<std::uint64_t>());
      if (!value->is_number_float()) {
        if (const auto number = non_negative(*value)) return ArgValue(std::optional<std::uint64_t>(*number));
      }
      return expected("a non-negative integer or null");
    case ArgType::settings_record:
      // A record is an object, or the array of its member values in order.
      if (value && (value->is_object() || value->is_array())) return ArgValue(*value);
      return expected("an object or an array");
    case ArgType::optional_settings_record:
      if (!value || value->is_null()) return ArgValue(Json(nullptr));
      if (value->is_object() || value->is_array()) return ArgValue(*value);
      return expected("an object, an array or null");
    case ArgType::channel:
      if (channel != nullptr) return ArgValue(*channel);
      return expected("a channel");
  }
  return fail("unknown argument type");
}

Result<Args> decode_args(std::string_view command, const std::vector<Param>& params, const Json& args,
                         const std::map<std::string, platform::Channel, std::less<>>& channels) {
  Args decoded;
  for (const auto& param : params) {
    const auto found = args.is_object() ? args.find(param.key) : args.end();
    const Json* value = args.is_object() && found != args.end() ? &*found : nullptr;
    const bool optional = param.type == ArgType::optional_text || param.type == ArgType::optional_u64 ||
                          param.type == ArgType::optional_settings_record;
    if (value == nullptr && !optional) {
      return fail("command " + std::string(command) + " missing required key " + std::string(param.key));
    }
    const auto channel = channels.find(param.key);
    auto result = decode_value(value, param.type, channel == channels.end() ? nullptr : &channel->second);
    if (!result) {
      return fail("invalid args `" + std::string(param.key) + "` for command `" + std::string(command) +
                  "`: " + result.error());
    }
    decoded.set(param.key, std::move(*result));
  }
  return decoded;
}

}  // namespace velutrin::commands
