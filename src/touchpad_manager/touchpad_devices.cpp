#include "touchpad_manager/touchpad_devices.h"

namespace velutrin::touchpad_manager {

namespace {

std::string ascii_case(std::string text, bool upper) {
  for (char& c : text) {
    if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

bool has_touchpad_usage(const std::string& ids) {
  std::size_t start = 0;
  while (start <= ids.size()) {
    const std::size_t end = ids.find(';', start);
    if (ids.substr(start, end == std::string::npos ? std::string::npos : end - start) == kTouchpadUsage) return true;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return false;
}

}  // namespace

Result<TouchpadDevices> find_touchpad_devices(const platform::DeviceTree& tree) {
  const auto ids = tree.list_ids();
  if (!ids) return fail(ids.error());
  TouchpadDevices devices;
  for (const auto& id : *ids) {
    if (id.empty()) break;
    auto node = tree.locate(id, false);
    if (!node) node = tree.locate(id, true);
    if (!node) continue;
    const auto status = tree.status(*node);
    if (!status || status->problem == platform::kCmProbPhantom) continue;
    const std::string upper_id = ascii_case(id, true);
    if (upper_id.size() < 4) continue;
    const std::string name = ascii_case(
        tree.property(*node, platform::DeviceProperty::friendly_name)
            .value_or(tree.property(*node, platform::DeviceProperty::description).value_or("")),
        false);
    const std::string compatible = ascii_case(tree.property(*node, platform::DeviceProperty::compatible_ids).value_or(""), true);
    const bool named = name.find("touchpad") != std::string::npos || name.find("trackpad") != std::string::npos;
    const bool usage = has_touchpad_usage(compatible);
    if (upper_id.starts_with("ACPI\\") && named) {
      devices.primary.insert(id);
    } else if (upper_id.starts_with("HID\\") && (named || usage)) {
      devices.fallback.insert(id);
      if (const auto parent = tree.parent_id(*node)) devices.primary.insert(*parent);
    }
  }
  if (devices.primary.empty() && devices.fallback.empty()) return fail("Touchpad device not found.");
  return devices;
}

}  // namespace velutrin::touchpad_manager
