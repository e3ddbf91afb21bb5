// One usage-statistics event as it is queued on disk and uploaded, with the
// device description and the update it may be about. Written as JSON objects
// in a fixed key order, absent optional fields left out (never null); read
// back strictly: unknown or repeated keys make an event invalid.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "common/result.h"
#include "common/strict_json.h"

namespace velutrin::statistics {

struct DeviceInfo {
  std::optional<std::uint32_t> screen_width;  // both screen fields or neither
  std::optional<std::uint32_t> screen_height;
  std::optional<std::string> system_language;  // such as "ru-RU"
  std::optional<std::string> windows_version;  // "10.0.22631"
  std::optional<std::string> windows_release;  // "11", "Server", ...
  friend bool operator==(const DeviceInfo&, const DeviceInfo&) = default;
};

// The update an update event is about; created by the update install.
struct UpdateContext {
  std::string from_version;
  std::uint32_t from_build{0};
  std::string target_version;
  friend bool operator==(const UpdateContext&, const UpdateContext&) = default;
};

struct QueuedEvent {
  std::string id;  // random UUID v4, lower-case hyphenated
  std::string name;
  std::int64_t occurred_at{0};  // UTC, whole seconds since 1970
  std::string version;
  std::uint32_t build{0};
  std::optional<std::uint64_t> account_id;
  std::optional<std::string> account_email;
  std::optional<DeviceInfo> device;
  std::optional<std::string> device_id;
  std::optional<UpdateContext> update;
  friend bool operator==(const QueuedEvent&, const QueuedEvent&) = default;
};

// The member named `key` of an object, or null (also for a non-object).
[[nodiscard]] const Json* find_member(const Json& object, std::string_view key);

[[nodiscard]] Json device_info_to_json(const DeviceInfo& device);
[[nodiscard]] Json update_context_to_json(const UpdateContext& update);
[[nodiscard]] Json queued_event_to_json(const QueuedEvent& event);

[[nodiscard]] Result<DeviceInfo> read_device_info(const Json& value, std::string_view path);
// All three members are required; other members are ignored.
[[nodiscard]] Result<UpdateContext> read_update_context(const Json& value, std::string_view path);
[[nodiscard]] Result<QueuedEvent> read_queued_event(const Json& value, std::string_view path);

}  // namespace velutrin::statistics
