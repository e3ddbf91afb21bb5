// The one operation behind the block_touchpad setting, the tray item and the
// toggle_touchpad command: switch the touchpad's devices off or on, directly
// when this process is elevated, else through the elevated helper; and switch
// it back on when the program quits after blocking it.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/clock.h"
#include "common/result.h"
#include "common/sleeper.h"
#include "common/uuid.h"
#include "platform/elevation.h"
#include "touchpad_manager/touchpad_switch.h"

namespace velutrin::touchpad_manager {

inline constexpr std::string_view kTouchpadBusy = "A touchpad operation is already running.";
inline constexpr std::string_view kTouchpadUnavailable = "The touchpad lock is not available on this system.";
inline constexpr Millis kHelperTimeout{120'000};
inline constexpr int kResultReadAttempts = 30;
inline constexpr Millis kResultReadPause{50};

struct TouchpadPorts {
  TouchpadSwitch& devices;
  platform::Elevation& elevation;
  Sleeper& sleeper;
  const Clock& clock;
  std::filesystem::path runtime_dir;  // touchpad.log
  std::filesystem::path temp_folder;  // the helper's result files
  std::function<std::optional<std::filesystem::path>()> executable_path;
  std::function<Result<Uuid>()> new_uuid;
  std::function<void(std::string_view)> track_event;
};

class TouchpadBlocker {
 public:
  explicit TouchpadBlocker(TouchpadPorts ports) : ports_(std::move(ports)) {}

  // Fails at once with "A touchpad operation is already running." while
  // another call runs. May block for the elevation prompt: never call it on
  // the UI thread.
  [[nodiscard]] Status set_touchpad_blocked(bool blocked);
  // Enables the touchpad again when the last successful call asked for it
  // blocked.
  void restore_touchpad_on_exit();
  [[nodiscard]] Status run_elevated_helper(bool blocked);

  [[nodiscard]] bool block_applied() const { return block_applied_.load(std::memory_order_acquire); }

 private:
  void log_failure(std::string_view error) const;

  TouchpadPorts ports_;
  std::atomic<bool> operation_running_{false};
  std::atomic<bool> block_applied_{false};
};

// Stores the block_touchpad setting.
using StoreTouchpadSetting = std::function<Status(bool blocked)>;

// The tray's toggle: the device first, then the setting; a failed device
// change leaves the setting as it was.
[[nodiscard]] Status toggle_touchpad_block(TouchpadBlocker& blocker, bool blocked, const StoreTouchpadSetting& store);

// The start-up step when block_touchpad is set: blocks again, and switches
// the setting off when that fails (but not when another operation merely
// holds the touchpad, which says nothing about the device).
void restore_touchpad_block(TouchpadBlocker& blocker, const StoreTouchpadSetting& store);

// The helper mode of the process entry: nothing for a normal start, else the
// exit code (0 or 1) after the devices were switched and the result written.
[[nodiscard]] std::optional<int> run_touchpad_helper_mode(const std::vector<std::string>& arguments,
                                                          TouchpadSwitch& devices, const platform::Elevation& elevation);

}  // namespace velutrin::touchpad_manager
