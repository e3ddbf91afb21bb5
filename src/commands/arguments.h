// Strict decoding of command arguments from the JSON object a page sends.
// Integer types take only integer tokens in range (5.0 is not an integer);
// text takes only strings; a missing required key is invalid; keys no
// parameter names are ignored.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/result.h"
#include "platform/host.h"

namespace velutrin::commands {

using Json = nlohmann::ordered_json;

enum class ArgType : std::uint8_t {
  text,
  boolean,
  u32,
  i32,
  u64,
  optional_text,
  optional_u64,
  settings_record,           // a JSON object or array, decoded further by the settings code
  optional_settings_record,  // the same, or null when missing
  channel,          // a progress channel the page passed
};

struct Param {
  std::string_view key;
  ArgType type;
};

using ArgValue = std::variant<std::monostate, std::string, bool, std::uint32_t, std::int32_t, std::uint64_t,
                              std::optional<std::string>, std::optional<std::uint64_t>, Json, platform::Channel>;

// The decoded arguments of one call, by key.
class Args {
 public:
  void set(std::string_view key, ArgValue value) { values_.insert_or_assign(std::string(key), std::move(value)); }
  [[nodiscard]] const std::string& text(std::string_view key) const { return std::get<std::string>(at(key)); }
  [[nodiscard]] bool boolean(std::string_view key) const { return std::get<bool>(at(key)); }
  [[nodiscard]] std::uint32_t u32(std::string_view key) const { return std::get<std::uint32_t>(at(key)); }
  [[nodiscard]] std::int32_t i32(std::string_view key) const { return std::get<std::int32_t>(at(key)); }
  [[nodiscard]] std::uint64_t u64(std::string_view key) const { return std::get<std::uint64_t>(at(key)); }
  [[nodiscard]] const std::optional<std::string>& optional_text(std::string_view key) const {
    return std::get<std::optional<std::string>>(at(key));
  }
  [[nodiscard]] std::optional<std::uint64_t> optional_u64(std::string_view key) const {
    return std::get<std::optional<std::uint64_t>>(at(key));
  }
  [[nodiscard]] const Json& record(std::string_view key) const { return std::get<Json>(at(key)); }
  [[nodiscard]] const platform::Channel& channel(std::string_view key) const {
    return std::get<platform::Channel>(at(key));
  }

 private:
  [[nodiscard]] const ArgValue& at(std::string_view key) const { return values_.find(key)->second; }
  std::map<std::string, ArgValue, std::less<>> values_;
};

// Decodes one value; the error says what was wrong with it.
Result<ArgValue> decode_value(const Json* value, ArgType type, const platform::Channel* channel);

// Decodes the parameters in order and stops at the first invalid one; the
// error names the key and the command.
Result<Args> decode_args(std::string_view command, const std::vector<Param>& params, const Json& args,
                         const std::map<std::string, platform::Channel, std::less<>>& channels);

}  // namespace velutrin::commands
