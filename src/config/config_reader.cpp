/*
 * Lays JSON values over a copy of the default settings. read_whole() takes the copy, read_record()
 * walks the record's member list, and read_member() is chosen by each member's C++ type, calling
 * back into read_record() for nested records and list elements. The first error stops further
 * reading and is returned in place of the partly filled copy.
 */
#include "config/config_reader.h"

#include <string>
#include <utility>
#include <vector>

#include "common/json_fields.h"
#include "common/json_path.h"
#include "config/config_fields.h"

namespace velutrin::config {
namespace {

// Declared early because records and lists recurse: read_member() calls this, and its body calls
// read_member().
template <SettingsRecord Record>
Status read_record(const Json& value, std::string_view path, Record& target);

// The plain overloads must stay above read_record(), whose template body finds by ordinary lookup
// only what is declared before it.
Status read_member(const Json& value, std::string_view path, bool& target) {
  return read_json_field(value, path, target);
}
Status read_member(const Json& value, std::string_view path, std::uint32_t& target) {
  return read_json_field(value, path, target);
}
Status read_member(const Json& value, std::string_view path, std::string& target) {
  return read_json_field(value, path, target);
}
Status read_member(const Json& value, std::string_view path, std::optional<std::string>& target) {
  return read_json_field(value, path, target);
}

template <SettingsRecord Record>
Status read_member(const Json& value, std::string_view path, Record& target) {
  return read_record(value, path, target);
}

// A list replaces the default list as a whole; each element starts from the
// record's own defaults (those of a default-constructed rule).
template <SettingsRecord Element>
Status read_member(const Json& value, std::string_view path, std::vector<Element>& target) {
  if (!value.is_array()) return fail(expected_type_error(path, "an array"));
  std::vector<Element> items;
  items.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    // An element `{"id": "a"}` therefore becomes an enabled rule with the remaining defaults,
    // whatever the default list held at that index.
    Element item{};
    if (auto read = read_record(value[i], join_element_path(path, i), item); !read) return read;
    items.push_back(std::move(item));
  }
  // Assigned only after every element was read. An empty array gives an empty list, not the
  // default one.
  target = std::move(items);
  return ok();
}

// The root has an empty path and gets no prefix: "expected at most 2 values" for AppConfig.
std::string too_many_values_error(std::string_view path, std::size_t member_count) {
  std::string text(path);
  if (!text.empty()) text += ": ";
  text += "expected at most " + std::to_string(member_count) + " values";
  return text;
}

// Reads the members present in `value` over `target`, which holds the
// defaults; members absent from `value` keep them.
template <SettingsRecord Record>
Status read_record(const Json& value, std::string_view path, Record& target) {
  Status status = ok();
  if (value.is_object()) {
    for_each_field(target, [&](std::string_view name, auto& member) {
      // for_each_field() cannot be left early, so after a failure the remaining visits do nothing
      // and the first error survives.
      if (!status) return;
      const auto found = value.find(name);
      if (found == value.end()) return;
      status = read_member(*found, join_member_path(path, name), member);
    });
    return status;
  }
  if (value.is_array()) {
    const std::size_t count = field_count<Record>();
    if (value.size() > count) return fail(too_many_values_error(path, count));
    std::size_t index = 0;
    for_each_field(target, [&](std::string_view, auto& member) {
      // Members past the end of the array keep their defaults: `[7]` sets `language_index` and
      // leaves `editor_action_index`.
      if (!status || index >= value.size()) return;
      status = read_member(value[index], join_element_path(path, index), member);
      ++index;
    });
    return status;
  }
  return fail(expected_type_error(path, "an object or an array"));
}

// `record` is taken by value, so the caller's defaults stay unchanged.
template <SettingsRecord Record>
Result<Record> read_whole(const Json& value, Record record) {
  if (auto read = read_record(value, "", record); !read) return std::unexpected(std::move(read.error()));
  return record;
}

}  // namespace

Result<AppConfig> read_app_config(const Json& value, const AppConfig& defaults) { return read_whole(value, defaults); }

Result<AppConfig> parse_app_config(std::string_view text, const AppConfig& defaults) {
  auto document = parse_strict_json(text);
  if (!document) return std::unexpected(std::move(document.error()));
  return read_app_config(*document, defaults);
}

Result<GeneralConfig> read_general_config(const Json& value, const GeneralConfig& defaults) {
  return read_whole(value, defaults);
}

Result<KeyReplacementConfig> read_key_replacement(const Json& value) {
  return read_whole(value, KeyReplacementConfig{});
}

Result<TextReplacementConfig> read_text_replacement(const Json& value) {
  return read_whole(value, TextReplacementConfig{});
}

}  // namespace velutrin::config
