// The small files the update code keeps in the runtime folder: the update log,
// the pending-install record checked at the next start, and the reminder
// that keeps the update notice away for a day.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "statistics/queued_event.h"

namespace velutrin::updates {

inline constexpr std::int64_t kReminderDelaySeconds = 86'400;

struct UpdateFiles {
  std::filesystem::path runtime_dir;

  [[nodiscard]] std::filesystem::path log_path() const { return runtime_dir / "update.log"; }
  [[nodiscard]] std::filesystem::path pending_install_path() const { return runtime_dir / "update-pending.json"; }
  [[nodiscard]] std::filesystem::path reminder_path() const { return runtime_dir / "update-reminder.json"; }
};

// Appends `message` and a line feed; a log that cannot be written is not a
// reason to fail an update.
void append_update_log(const UpdateFiles& files, std::string_view message);

// update-pending.json: {"context":{...}}; keys beside `context` are ignored.
[[nodiscard]] std::string pending_install_json(const statistics::UpdateContext& context);
[[nodiscard]] Result<statistics::UpdateContext> parse_pending_install(std::string_view text);

// update-reminder.json: {"next_popup_at":N}; any other key is an error.
[[nodiscard]] Result<std::int64_t> parse_reminder(std::string_view text);
// 0 (due now) for a missing file; the error for any other failure.
[[nodiscard]] Result<std::int64_t> read_update_reminder(const std::filesystem::path& path);
// Stores `now` + one day (saturating) through a temporary file and a rename,
// so a reader never sees half a file; yields the stored value.
[[nodiscard]] Result<std::int64_t> write_update_reminder(const std::filesystem::path& path, std::int64_t now);

struct PendingUpdateVerdict {
  std::string event_name;  // "update_install_success" or "update_not_applied"
  statistics::UpdateContext context;
};

// Decides at start-up whether the update named in the pending record took
// effect. Nothing when the record is missing or unreadable; the file is left
// for the caller to remove once the event is safely queued.
[[nodiscard]] std::optional<PendingUpdateVerdict> verify_pending_update(const UpdateFiles& files,
                                                                        std::string_view running_version);
void remove_pending_install(const UpdateFiles& files);

}  // namespace velutrin::updates
