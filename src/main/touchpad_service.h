// The touchpad block as the program holds it: the devices of this machine,
// the blocker the settings, the tray item and the page command share, the
// restore at start-up and at quit, and the elevated helper run of the
// process entry.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "commands/dispatcher.h"
#include "common/clock.h"
#include "common/result.h"
#include "common/sleeper.h"
#include "common/spawner.h"
#include "platform/device_tree.h"
#include "platform/elevation.h"
#include "touchpad_manager/touchpad_blocker.h"
#include "touchpad_manager/touchpad_switch.h"

namespace velutrin::app {

struct TouchpadServicePorts {
  std::unique_ptr<platform::DeviceTree> devices;
  std::unique_ptr<platform::Elevation> elevation;
  Sleeper& sleeper;
  const Clock& clock;
  Spawner& spawner;
  std::filesystem::path runtime_dir;
  std::filesystem::path temp_folder;
  std::function<std::optional<std::filesystem::path>()> executable_path;
  std::function<void(std::string_view)> track_event;
  // The settings file's block_touchpad, read and stored on its own.
  std::function<bool()> load_blocked;
  touchpad_manager::StoreTouchpadSetting store_blocked;
  // Tells the user a tray toggle failed (the details as they are); must not
  // wait for the user.
  std::function<void(const std::string& details)> report_toggle_failure;
};

class TouchpadService {
 public:
  explicit TouchpadService(TouchpadServicePorts ports);
  // Joins a tray toggle still running.
  ~TouchpadService();
  TouchpadService(const TouchpadService&) = delete;
  TouchpadService& operator=(const TouchpadService&) = delete;

  [[nodiscard]] touchpad_manager::TouchpadBlocker& blocker() { return blocker_; }
  [[nodiscard]] Status set_touchpad_blocked(bool blocked) { return blocker_.set_touchpad_blocked(blocked); }
  void restore_touchpad_on_exit() { blocker_.restore_touchpad_on_exit(); }
  [[nodiscard]] Status register_commands(commands::Dispatcher& dispatcher);

  // The set-up's thread when block_touchpad is set: blocks again, or turns
  // the setting off when that fails. Ends by itself.
  [[nodiscard]] Result<Thread> start_restore_block();
  // The tray's item: flips the device, then the setting, on a thread of its
  // own; `done` runs when it has ended, whatever the outcome.
  void toggle_from_tray(std::function<void()> done);

 private:
  TouchpadServicePorts ports_;
  touchpad_manager::TouchpadSwitch switch_;
  touchpad_manager::TouchpadBlocker blocker_;
  std::mutex toggle_mutex_;
  Thread toggle_thread_;
};

// The elevated helper run of the process entry: nothing for a normal start,
// else the exit code. A result path that is not one of the program's own is
// refused before any device is touched, with the reason on `errors`.
[[nodiscard]] std::optional<int> run_touchpad_helper_entry(const std::vector<std::string>& arguments,
                                                           platform::DeviceTree& devices,
                                                           const platform::Elevation& elevation, Sleeper& sleeper,
                                                           const std::function<void(std::string_view)>& errors);

}  // namespace velutrin::app
