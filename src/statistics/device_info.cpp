#include "statistics/device_info.h"

#include <chrono>
#include <thread>

#include "common/path_text.h"
#include "common/utf.h"
#include "common/uuid.h"
#include "platform/file_replace.h"
#include "platform/user_data_files.h"
#include "statistics/event_tracker.h"

namespace velutrin::statistics {

std::string windows_release_name(const platform::OsVersion& version) {
  if (version.product_type != platform::kVerNtWorkstation) return "Server";
  if (version.major == 6 && version.minor == 1) return "7";
  if (version.major == 6 && version.minor == 2) return "8";
  if (version.major == 6 && version.minor == 3) return "8.1";
  if (version.major == 10 && version.minor == 0) return version.build < 22000 ? "10" : "11";
  return std::to_string(version.major) + "." + std::to_string(version.minor);
}

DeviceInfo build_device_info(const platform::SystemInfo& system) {
  DeviceInfo device;
  for (std::uint32_t index = 0; index < platform::kMaxDisplayAdapterIndex; ++index) {
    const auto adapter = system.display_adapter(index);
    if (!adapter) break;
    if ((adapter->state_flags & platform::kDisplayDevicePrimaryDevice) == 0) continue;
    if (const auto mode = system.current_display_mode(*adapter)) {
      const auto usable = [](std::uint32_t pixels) { return pixels >= 1 && pixels <= 65535; };
      if (usable(mode->width) && usable(mode->height)) {
        device.screen_width = mode->width;
        device.screen_height = mode->height;
      }
    }
    break;  // only the first primary adapter counts
  }
  if (const auto locale = system.ui_language_locale_name(); locale && is_valid_utf16(*locale)) {
    device.system_language = utf16_to_utf8(*locale);
  }
  if (const auto version = system.os_version()) {
    device.windows_version = std::to_string(version->major) + "." + std::to_string(version->minor) + "." +
                             std::to_string(version->build);
    device.windows_release = windows_release_name(*version);
  }
  return device;
}

void fill_device_info(QueuedEvent& event, const platform::SystemInfo& system, const std::string& device_id) {
  event.device = build_device_info(system);
  event.device_id = device_id;
}

namespace {

// The text of the device id file, created with a new id when nothing is
// there. Whoever creates the file first wins and a start that loses reads
// the winner's id, so starts at the same time agree on one. A read or create
// that fails while another start is still putting the file in place is
// tried again a few times.
Result<std::string> read_or_create_device_id_text(const std::filesystem::path& file) {
  constexpr int kAttempts = 5;
  Result<std::string> text = fail("the device id file could not be read");
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(attempt * 5));
    text = platform::read_user_data_file(file, kDeviceIdMaxBytes);
    if (text) return text;
    std::error_code error;
    if (std::filesystem::symlink_status(file, error).type() != std::filesystem::file_type::not_found) continue;
    auto id = new_random_uuid_text();
    if (!id) return fail("cannot draw a random device id");
    if (auto created = platform::create_private_file_exclusive(file, *id); created && *created) return std::move(*id);
  }
  return text;
}

}  // namespace

std::filesystem::path device_id_folder(std::string_view local_app_data) {
  return path_from_utf8(local_app_data) / path_from_utf8(kDeviceIdFolder);
}

Result<std::string> load_or_create_device_id(const std::filesystem::path& folder) {
  if (auto made = platform::create_private_directories(folder); !made) return std::unexpected(std::move(made.error()));
  const std::filesystem::path file = folder / kDeviceIdFileName;
  auto text = read_or_create_device_id_text(file);
  if (!text) return std::unexpected(std::move(text.error()));
  if (!is_valid_utf8(*text)) return fail("the device id file is not UTF-8 text");
  if (text->empty()) {
    // Left empty by an older version that stopped between creating and
    // writing it.
    auto id = new_random_uuid_text();
    if (!id) return fail("cannot draw a random device id");
    if (auto written = platform::write_file_atomically(file, *id, platform::FileAccess::kUserOnly); !written) {
      return std::unexpected(std::move(written.error()));
    }
    *text = std::move(*id);
  }
  if (!parse_uuid(*text)) return fail(std::string(kInvalidDeviceIdError));
  return std::move(*text);
}

}  // namespace velutrin::statistics
