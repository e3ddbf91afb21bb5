// The self-update as the program holds it: the update service over the
// build's mirrors and key, the hourly check thread, the page commands, the
// statistics worker's start-up hooks (the pending install's verdict and its
// removal) and the exit after the installer has started.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "commands/dispatcher.h"
#include "common/clock.h"
#include "common/result.h"
#include "common/sleeper.h"
#include "common/spawner.h"
#include "platform/http.h"
#include "statistics/statistics_service.h"
#include "updates/update_check_thread.h"
#include "updates/update_service.h"

namespace velutrin::app {

// After the installer started the program gives it a moment, then ends
// without the quit steps: the installer replaces the files it runs from.
inline constexpr Millis kExitAfterInstallerLaunch{500};

struct SelfUpdatePorts {
  std::filesystem::path runtime_dir;
  platform::HttpClient& http;
  const Clock& clock;
  Sleeper& sleeper;
  Spawner& spawner;
  std::function<void(std::string_view)> track_event;
  std::function<void(std::string_view, const statistics::UpdateContext&)> track_event_with_update;
  // Saves the statistics queue; may block.
  std::function<void()> flush_statistics;
  std::function<std::optional<std::filesystem::path>()> executable_path;
  std::function<Status(const std::filesystem::path& installer, const std::string& parameters)> launch_installer;
  // Opens the update notice; false when it could not.
  std::function<bool()> show_notice;
  // The one quit step the exit after the installer keeps: a touchpad this
  // process blocked must not stay blocked when the installer fails.
  std::function<void()> restore_touchpad;
  // Ends the process at once with the code.
  std::function<void(int)> end_process;
};

// The build's identity, mirrors and verification key.
[[nodiscard]] updates::UpdateSettings production_update_settings(const std::filesystem::path& runtime_dir);

class SelfUpdate {
 public:
  SelfUpdate(updates::UpdateSettings settings, SelfUpdatePorts ports);
  // Stops the check thread and a pending exit, and joins both.
  ~SelfUpdate();
  SelfUpdate(const SelfUpdate&) = delete;
  SelfUpdate& operator=(const SelfUpdate&) = delete;

  [[nodiscard]] updates::UpdateService& service() { return service_; }
  [[nodiscard]] Status register_commands(commands::Dispatcher& dispatcher);

  // The statistics worker's hooks.
  [[nodiscard]] std::optional<statistics::PendingUpdateEvent> verify_pending_update() const;
  void remove_pending_install() const;
  // A failure to start is only logged: the program runs on without checks.
  void start_update_check_thread();

 private:
  void exit_after_installer_launch();

  SelfUpdatePorts ports_;
  updates::UpdateService service_;
  updates::UpdateCheckThread check_thread_;
  std::mutex exit_mutex_;
  std::unique_ptr<WakeSignal> exit_cancel_;
  bool stopping_{false};
  Thread exit_thread_;
};

// The statistics neighbours that reach the self-update, which is built after
// the statistics service (it reports to its tracker): attached once built,
// detached before it goes.
class SelfUpdateSlot {
 public:
  void attach(SelfUpdate* update) {
    const std::lock_guard lock(mutex_);
    update_ = update;
  }
  void fill(statistics::StatisticsNeighbours& neighbours);

 private:
  std::mutex mutex_;
  SelfUpdate* update_{nullptr};
};

}  // namespace velutrin::app
