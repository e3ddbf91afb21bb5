/*
 * Keeps a table of devices in memory and answers device queries from it. A node number is the
 * table index plus one, so 0 and numbers past the end are turned away. An enable or disable call
 * only records a pending state; later status() calls count it down and commit it, so a caller has
 * to poll status() to see the change. One mutex guards the table and the call log once the tree is
 * built.
 */
#include "platform/sim/sim_device_tree.h"

#include <memory>

namespace velutrin::sim {

SimDeviceTree::SimDeviceTree(std::vector<SimDevice> devices) {
  for (auto& device : devices) devices_.push_back(State{std::move(device), std::nullopt, 0});
}

std::expected<std::vector<std::string>, std::string> SimDeviceTree::list_ids() const {
  const std::lock_guard lock(mutex_);
  if (fail_listing) return std::unexpected(std::string("Failed to get PnP device list size."));
  std::vector<std::string> ids;
  for (const auto& state : devices_) ids.push_back(state.device.id);
  return ids;
}

std::optional<platform::DevNode> SimDeviceTree::locate(const std::string& id, bool phantom) const {
  const std::lock_guard lock(mutex_);
  for (std::size_t i = 0; i < devices_.size(); ++i) {
    if (devices_[i].device.id != id) continue;
    // The search ends at the first entry with this ID, so a phantom hides a later entry of the
    // same ID when phantoms are not asked for.
    if (devices_[i].device.phantom && !phantom) return std::nullopt;
    // The constructor alone adds entries and nothing removes or reorders them, so a node number
    // stays valid for the life of the tree.
    return static_cast<platform::DevNode>(i + 1);
  }
  return std::nullopt;
}

std::optional<platform::DevNodeStatus> SimDeviceTree::status(platform::DevNode node) const {
  const std::lock_guard lock(mutex_);
  if (node == 0 || node > devices_.size()) return std::nullopt;
  State& state = devices_[node - 1];
  if (state.pending) {
    // With reads_left at 2, two reads still report the old state and the third commits and reports
    // the new one; at 0 the first read commits.
    if (state.reads_left > 0) {
      --state.reads_left;
    } else if (!state.device.never_settles) {
      state.device.enabled = *state.pending;
      state.pending.reset();
    }
  }
  // Being disabled goes before the device's own problem code, which shows only while the device is
  // enabled.
  if (!state.device.enabled) return platform::DevNodeStatus{0, platform::kCmProbDisabled};
  if (state.device.problem_when_enabled != 0) return platform::DevNodeStatus{0, state.device.problem_when_enabled};
  return platform::DevNodeStatus{platform::kDnStarted, 0};
}

std::optional<std::string> SimDeviceTree::property(platform::DevNode node, platform::DeviceProperty which) const {
  const std::lock_guard lock(mutex_);
  if (node == 0 || node > devices_.size()) return std::nullopt;
  const SimDevice& device = devices_[node - 1].device;
  const std::string* text = nullptr;
  switch (which) {
    case platform::DeviceProperty::friendly_name: text = &device.friendly_name; break;
    case platform::DeviceProperty::description: text = &device.description; break;
    case platform::DeviceProperty::compatible_ids: text = &device.compatible_ids; break;
    case platform::DeviceProperty::hardware_ids: text = &device.hardware_ids; break;
  }
  // A property this tree does not know reads as absent, as on Windows.
  if (text == nullptr || text->empty()) return std::nullopt;
  return *text;
}

std::optional<std::string> SimDeviceTree::parent_id(platform::DevNode node) const {
  const std::lock_guard lock(mutex_);
  if (node == 0 || node > devices_.size() || devices_[node - 1].device.parent.empty()) return std::nullopt;
  return devices_[node - 1].device.parent;
}

std::uint32_t SimDeviceTree::change(platform::DevNode node, bool enable) {
  const std::lock_guard lock(mutex_);
  if (node == 0 || node > devices_.size()) return 5;  // CR_INVALID_DEVNODE
  State& state = devices_[node - 1];
  // Logged before the refusal is looked up, so calls() lists refused attempts too, but not calls
  // with an invalid node.
  calls_.push_back(std::string(enable ? "enable " : "disable ") + state.device.id);
  const auto& refusal = enable ? state.device.refuse_enable_with : state.device.refuse_disable_with;
  if (refusal) return *refusal;
  state.pending = enable;
  // A further change before the last one settled replaces its target and starts the count again.
  state.reads_left = state.device.status_reads_to_settle;
  return platform::kCrSuccess;
}

std::uint32_t SimDeviceTree::enable(platform::DevNode node) { return change(node, true); }
std::uint32_t SimDeviceTree::disable(platform::DevNode node) { return change(node, false); }
void SimDeviceTree::clear_disabled_config_flag(const std::string&) {}

bool SimDeviceTree::enabled(const std::string& id) const {
  const std::lock_guard lock(mutex_);
  for (const auto& state : devices_) {
    // Reports the state being headed for, without using up a status read, even for a device that
    // never settles.
    if (state.device.id == id) return state.pending.value_or(state.device.enabled);
  }
  return false;
}

void SimDeviceTree::set_enabled(const std::string& id, bool enabled) {
  const std::lock_guard lock(mutex_);
  for (auto& state : devices_) {
    if (state.device.id == id) state.device.enabled = enabled;
  }
}

std::vector<std::string> SimDeviceTree::calls() const {
  const std::lock_guard lock(mutex_);
  return calls_;
}

}  // namespace velutrin::sim

namespace velutrin::platform {
std::unique_ptr<DeviceTree> make_device_tree() { return std::make_unique<sim::SimDeviceTree>(); }
}  // namespace velutrin::platform
