// Which devices are the touchpad. The device to switch is the touchpad's own
// node (an ACPI device, or the parent of its HID collection); the HID
// collection itself is used only when no such node is known.
//
// A touchpad is recognised by the HID digitizer touchpad usage
// (HID_DEVICE_UP:000D_U:0005) or a name that says touchpad or trackpad.
// Vendor names and words like "precision" are not enough: they also match
// touch screens and the system's "High precision event timer", and switching
// those off would take the screen or the system clock with the touchpad.
#pragma once

#include <set>
#include <string>

#include "common/result.h"
#include "platform/device_tree.h"

namespace velutrin::touchpad_manager {

struct TouchpadDevices {
  std::set<std::string> primary;
  std::set<std::string> fallback;
  // The set every operation acts on.
  [[nodiscard]] const std::set<std::string>& in_use() const { return primary.empty() ? fallback : primary; }
};

inline constexpr std::string_view kTouchpadUsage = "HID_DEVICE_UP:000D_U:0005";

[[nodiscard]] Result<TouchpadDevices> find_touchpad_devices(const platform::DeviceTree& tree);

}  // namespace velutrin::touchpad_manager
