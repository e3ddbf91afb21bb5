/*
 * Converts queued events, with their device description and update context, to JSON and back. The
 * writers build one object per struct and leave out optional members that hold no value. The
 * readers check that the value is an object, refuse unknown members where a key list is given,
 * then read one member after another until the first failure. Errors travel up as Result values
 * whose text begins with a dotted path, so a fault deep inside an event can be located. Writers
 * and readers share no key table, so a new member has to be added on both sides.
 */
#include "statistics/queued_event.h"

#include <array>
#include <limits>

#include "common/json_fields.h"

namespace velutrin::statistics {
namespace {

// An empty path adds no leading dot: with the key "id" it gives "id", while "device" and
// "screen_width" give "device.screen_width".
std::string member_path(std::string_view path, std::string_view key) {
  return path.empty() ? std::string(key) : std::string(path) + "." + std::string(key);
}

// The unsigned case must come first, because the JSON library counts unsigned numbers as integers
// too, and the later branch would then convert them without the range check.
Result<std::int64_t> read_i64(const Json& value, std::string_view path) {
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    // 9223372036854775807 still passes; 9223372036854775808 is refused here, where the cast would
    // have turned it negative.
    if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return fail(expected_type_error(path, "a signed 64-bit integer"));
    }
    return static_cast<std::int64_t>(number);
  }
  // Reached by negative numbers such as -5; fractions, texts and null fall through to the error.
  if (value.is_number_integer()) return value.get<std::int64_t>();
  return fail(expected_type_error(path, "a signed 64-bit integer"));
}

// A parsed -1 is stored as signed and 1.0 as floating point, so both are refused instead of being
// converted.
Result<std::uint64_t> read_u64(const Json& value, std::string_view path) {
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  return fail(expected_type_error(path, "an unsigned 64-bit integer"));
}

Status require_object(const Json& value, std::string_view path) {
  if (!value.is_object()) return fail(expected_type_error(path, "an object"));
  return ok();
}

// The value must already be known to be an object, since get_ref throws on another type; callers
// run require_object first.
template <std::size_t N>
Status only_known_keys(const Json& object, std::string_view path, const std::array<std::string_view, N>& keys) {
  for (const auto& [key, member] : object.get_ref<const Json::object_t&>()) {
    bool known = false;
    for (const auto candidate : keys) known = known || key == candidate;
    if (!known) return fail(member_path(path, key) + ": unknown member");
  }
  return ok();
}

// Reads an optional member; a missing member and null both mean absent.
template <class T, class Reader>
Status read_optional(const Json& object, std::string_view path, std::string_view key, std::optional<T>& target,
                     Reader reader) {
  const Json* found = find_member(object, key);
  if (found == nullptr || found->is_null()) {
    // Clears what the target held before, so the result depends on the JSON alone.
    target.reset();
    return ok();
  }
  auto value = reader(*found, member_path(path, key));
  if (!value) return std::unexpected(std::move(value.error()));
  target = std::move(*value);
  return ok();
}

// Unlike read_optional, a null member is not taken as absent here but handed to the reader; only a
// missing key gives the "missing" error.
template <class T, class Reader>
Status read_required(const Json& object, std::string_view path, std::string_view key, T& target, Reader reader) {
  const Json* found = find_member(object, key);
  if (found == nullptr) return fail(member_path(path, key) + ": missing");
  auto value = reader(*found, member_path(path, key));
  if (!value) return std::unexpected(std::move(value.error()));
  target = std::move(*value);
  return ok();
}

}  // namespace

// The returned pointer refers into `object` itself and is valid only while that object lives and
// is not changed.
const Json* find_member(const Json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  for (const auto& member : object.get_ref<const Json::object_t&>()) {
    if (member.first == key) return &member.second;
  }
  return nullptr;
}

Json device_info_to_json(const DeviceInfo& device) {
  // Starts as an empty object because a default Json value is null: a device without any field is
  // written as {}, whereas null would be read back as no device at all.
  Json object = Json::object();
  // Each member on its own, as the reader takes them: a record read with one
  // of the two sizes is written back with it.
  if (device.screen_width) object["screen_width"] = *device.screen_width;
  if (device.screen_height) object["screen_height"] = *device.screen_height;
  if (device.system_language) object["system_language"] = *device.system_language;
  if (device.windows_version) object["windows_version"] = *device.windows_version;
  if (device.windows_release) object["windows_release"] = *device.windows_release;
  return object;
}

Json update_context_to_json(const UpdateContext& update) {
  Json object = Json::object();
  object["from_version"] = update.from_version;
  object["from_build"] = update.from_build;
  object["target_version"] = update.target_version;
  return object;
}

// Each key written here must also stand in the key list of read_queued_event, or the program would
// refuse its own output.
Json queued_event_to_json(const QueuedEvent& event) {
  Json object = Json::object();
  object["id"] = event.id;
  object["name"] = event.name;
  object["occurred_at"] = event.occurred_at;
  object["version"] = event.version;
  object["build"] = event.build;
  if (event.account_id) object["account_id"] = *event.account_id;
  if (event.account_email) object["account_email"] = *event.account_email;
  if (event.device) object["device"] = device_info_to_json(*event.device);
  if (event.device_id) object["device_id"] = *event.device_id;
  if (event.update) object["update"] = update_context_to_json(*event.update);
  return object;
}

Result<DeviceInfo> read_device_info(const Json& value, std::string_view path) {
  if (auto object = require_object(value, path); !object) return std::unexpected(std::move(object.error()));
  static constexpr std::array<std::string_view, 5> kKeys = {"screen_width", "screen_height", "system_language",
                                                            "windows_version", "windows_release"};
  if (auto known = only_known_keys(value, path, kKeys); !known) return std::unexpected(std::move(known.error()));
  DeviceInfo device;
  // The status carries the first failure through the chain: once one read fails, the later ones
  // are skipped and that error is returned.
  Status status = read_optional(value, path, "screen_width", device.screen_width, read_json_u32);
  if (status) status = read_optional(value, path, "screen_height", device.screen_height, read_json_u32);
  if (status) status = read_optional(value, path, "system_language", device.system_language, read_json_text);
  if (status) status = read_optional(value, path, "windows_version", device.windows_version, read_json_text);
  if (status) status = read_optional(value, path, "windows_release", device.windows_release, read_json_text);
  if (!status) return std::unexpected(std::move(status.error()));
  return device;
}

// No key list is checked here, so an extra member does not fail the read, while a missing
// from_build ends it before target_version is looked at.
Result<UpdateContext> read_update_context(const Json& value, std::string_view path) {
  if (auto object = require_object(value, path); !object) return std::unexpected(std::move(object.error()));
  UpdateContext update;
  Status status = read_required(value, path, "from_version", update.from_version, read_json_text);
  if (status) status = read_required(value, path, "from_build", update.from_build, read_json_u32);
  if (status) status = read_required(value, path, "target_version", update.target_version, read_json_text);
  if (!status) return std::unexpected(std::move(status.error()));
  return update;
}

Result<QueuedEvent> read_queued_event(const Json& value, std::string_view path) {
  if (auto object = require_object(value, path); !object) return std::unexpected(std::move(object.error()));
  static constexpr std::array<std::string_view, 10> kKeys = {"id",         "name",          "occurred_at", "version",
                                                             "build",      "account_id",    "account_email",
                                                             "device",     "device_id",     "update"};
  if (auto known = only_known_keys(value, path, kKeys); !known) return std::unexpected(std::move(known.error()));
  QueuedEvent event;
  Status status = read_required(value, path, "id", event.id, read_json_text);
  if (status) status = read_required(value, path, "name", event.name, read_json_text);
  if (status) status = read_required(value, path, "occurred_at", event.occurred_at, read_i64);
  if (status) status = read_required(value, path, "version", event.version, read_json_text);
  if (status) status = read_required(value, path, "build", event.build, read_json_u32);
  if (status) status = read_optional(value, path, "account_id", event.account_id, read_u64);
  if (status) status = read_optional(value, path, "account_email", event.account_email, read_json_text);
  // The nested reader receives the extended path, so a bad width in an event at path "e" is
  // reported under "e.device.screen_width". A null or missing device leaves the field empty.
  if (status) status = read_optional(value, path, "device", event.device, read_device_info);
  if (status) status = read_optional(value, path, "device_id", event.device_id, read_json_text);
  if (status) status = read_optional(value, path, "update", event.update, read_update_context);
  if (!status) return std::unexpected(std::move(status.error()));
  return event;
}

}  // namespace velutrin::statistics
