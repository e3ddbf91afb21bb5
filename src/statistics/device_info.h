// The device description stamped on every event as the worker takes it in,
// and the device id kept in a file of its own under the user's local
// application-data folder.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

#include "common/result.h"
#include "platform/system_info.h"
#include "statistics/queued_event.h"

namespace velutrin::statistics {

// Short release name of a Windows version record ("11", "Server", "6.0", ...).
[[nodiscard]] std::string windows_release_name(const platform::OsVersion& version);

// Reads the system afresh (nothing is cached); a part that cannot be
// determined is left out.
[[nodiscard]] DeviceInfo build_device_info(const platform::SystemInfo& system);

void fill_device_info(QueuedEvent& event, const platform::SystemInfo& system, const std::string& device_id);

inline constexpr std::string_view kDeviceIdFolder = "Velutrin/Telemetry";
inline constexpr std::string_view kDeviceIdFileName = "device-id";
inline constexpr std::string_view kInvalidDeviceIdError = "Invalid analytics device ID";
// An id is at most 45 bytes ("urn:uuid:" and 36); a longer file is not read.
inline constexpr std::size_t kDeviceIdMaxBytes = 4096;

// The id's folder under the user's local application data, given as the
// UTF-8 text of LOCALAPPDATA.
[[nodiscard]] std::filesystem::path device_id_folder(std::string_view local_app_data);

// Reads the id from `folder`/device-id, creating folder and file with a new
// id when missing or empty. The content is used exactly as read (not trimmed)
// and must be a UUID in one of the usual text forms. A new file is created
// whole or not at all, so two processes starting at once agree on one id.
[[nodiscard]] Result<std::string> load_or_create_device_id(const std::filesystem::path& folder);

}  // namespace velutrin::statistics
