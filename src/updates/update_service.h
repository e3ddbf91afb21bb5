// The update operations the pages and the hourly check run: the check, the
// deferral of the notice and the verified install. They share one status, one
// permit and the install-running flag, so at most one runs at a time and a
// second caller is answered at once.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/clock.h"
#include "common/result.h"
#include "common/uuid.h"
#include "platform/http.h"
#include "statistics/queued_event.h"
#include "updates/update_index.h"
#include "updates/update_records.h"
#include "updates/update_status.h"

namespace velutrin::updates {

struct UpdateSettings {
  std::string version;  // the running version, "1.1.7"
  std::uint32_t build{0};
  std::vector<std::string> mirror_hosts;  // mirror 1 first
  std::string verification_key;           // base64 of the minisign public-key file
  std::string target{"windows"};
  std::string arch{"x86_64"};
  // The installer is held in memory until it is verified: more than this is
  // refused rather than read.
  std::size_t max_installer_bytes{512U * 1024U * 1024U};
  Millis download_time_limit{std::chrono::minutes(30)};
  std::string executable_name{"velutrin.exe"};
  UpdateFiles files;
};

struct UpdatePorts {
  platform::HttpClient& http;
  const Clock& clock;
  std::function<void(std::string_view)> track_event;
  std::function<void(std::string_view, const statistics::UpdateContext&)> track_event_with_update;
  // Saves the statistics queue; may block. Its result does not matter here.
  std::function<void()> flush_statistics;
  std::function<std::optional<std::filesystem::path>()> executable_path;
  std::function<Result<Uuid>()> new_uuid;
  // Starts the installer (the shell's "open" verb) and does not wait for it.
  std::function<Status(const std::filesystem::path& installer, const std::string& parameters)> launch_installer;
  // Ends the program shortly after the installer started.
  std::function<void()> exit_after_installer_launch;
};

// The answer of the install: true when the installer runs, false when there
// was nothing to install, or a rejection word.
using InstallOutcome = Result<bool>;

class UpdateService {
 public:
  UpdateService(UpdateSettings settings, UpdatePorts ports);

  [[nodiscard]] UpdateStatus status() const { return board_.snapshot(); }
  [[nodiscard]] Json status_json() const { return update_status_to_json(board_.snapshot()); }

  // Never fails: when another operation runs, the status as it is.
  UpdateStatus run_update_check();
  InstallOutcome run_update_install();
  Result<UpdateStatus> defer_update_one_day();
  // The notice was shown: pushes the reminder a day ahead. The error text of
  // a failed write is logged and returned.
  Result<std::int64_t> remember_notice_shown(std::int64_t now);

  [[nodiscard]] std::int64_t now_seconds() const;
  [[nodiscard]] const UpdateSettings& settings() const { return settings_; }
  [[nodiscard]] bool install_running() const { return install_running_.load(std::memory_order_acquire); }

  // The parameters the installer gets: "/P /R /UPDATE /D=<folder>", the
  // folder unquoted and last, as the installer expects.
  [[nodiscard]] static std::string installer_parameters(const std::filesystem::path& install_folder);

 private:

  [[nodiscard]] Result<IndexAnswer> ask_mirrors();
  Result<std::string> download_verified(const UpdateRelease& release, const std::vector<std::string>& candidates);
  Status write_install_files(const std::filesystem::path& install_folder, const std::string& installer_bytes,
                             const statistics::UpdateContext& context, std::filesystem::path& installer_path);

  UpdateSettings settings_;
  UpdatePorts ports_;
  UpdateStatusBoard board_;
  OperationPermit permit_;
  std::atomic<bool> install_running_{false};
};

// The status of a fresh process: "idle", the build's identity, the
// executable's folder and the stored reminder when it is set (above 0).
[[nodiscard]] UpdateStatus new_update_status(const UpdateSettings& settings,
                                             const std::optional<std::filesystem::path>& executable);

}  // namespace velutrin::updates
