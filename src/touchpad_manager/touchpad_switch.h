// Reading and changing the touchpad's devices in this process (which needs
// administrator rights): every device of the set in use is switched, a
// failure rolls back what was already changed, and the result is confirmed
// by reading the devices again.
#pragma once

#include <cstdint>
#include <string>

#include "common/result.h"
#include "common/sleeper.h"
#include "platform/device_tree.h"

namespace velutrin::touchpad_manager {

enum class TouchpadState : std::uint8_t { enabled, disabled, undetermined };

inline constexpr int kConfirmPolls = 20;
inline constexpr Millis kConfirmPollInterval{50};

class TouchpadSwitch {
 public:
  TouchpadSwitch(platform::DeviceTree& tree, Sleeper& sleeper) : tree_(tree), sleeper_(sleeper) {}

  [[nodiscard]] TouchpadState read_state() const;
  [[nodiscard]] Status apply_state(bool blocked);
  [[nodiscard]] Status set_devnode_enabled(const std::string& id, bool enable);

 private:
  platform::DeviceTree& tree_;
  Sleeper& sleeper_;
};

}  // namespace velutrin::touchpad_manager
