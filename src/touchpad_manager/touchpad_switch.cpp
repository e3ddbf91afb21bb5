#include "touchpad_manager/touchpad_switch.h"

#include <utility>
#include <vector>

#include "touchpad_manager/touchpad_devices.h"

namespace velutrin::touchpad_manager {

namespace {
bool is_started(const platform::DevNodeStatus& status) {
  return status.problem == 0 && (status.status & platform::kDnStarted) != 0;
}
}  // namespace

TouchpadState TouchpadSwitch::read_state() const {
  const auto devices = find_touchpad_devices(tree_);
  if (!devices || devices->in_use().empty()) return TouchpadState::undetermined;
  bool any_enabled = false;
  bool any_disabled = false;
  for (const auto& id : devices->in_use()) {
    const auto node = tree_.locate(id, false);
    const auto status = node ? tree_.status(*node) : std::nullopt;
    if (!status) return TouchpadState::undetermined;
    if (is_started(*status)) {
      any_enabled = true;
    } else if (status->problem == platform::kCmProbDisabled) {
      any_disabled = true;
    } else {
      return TouchpadState::undetermined;
    }
  }
  if (any_enabled && any_disabled) return TouchpadState::undetermined;
  return any_enabled ? TouchpadState::enabled : TouchpadState::disabled;
}

Status TouchpadSwitch::set_devnode_enabled(const std::string& id, bool enable) {
  auto node = tree_.locate(id, false);
  if (!node && enable) node = tree_.locate(id, true);
  if (!node) return ok();
  const auto status = tree_.status(*node);
  if (!status || status->problem == platform::kCmProbPhantom) return ok();
  if (enable) {
    if (is_started(*status)) return ok();
    // A device disabled in its configuration would stay off after the enable
    // call; the flag is cleared first.
    tree_.clear_disabled_config_flag(id);
  } else if (status->problem == platform::kCmProbDisabled) {
    return ok();
  }
  const std::uint32_t result = enable ? tree_.enable(*node) : tree_.disable(*node);
  if (result != platform::kCrSuccess) {
    return fail("Cannot change device state: " + id + " (CM error " + std::to_string(result) + ")");
  }
  for (int poll = 0; poll < kConfirmPolls; ++poll) {
    const auto now = tree_.status(*node);
    if (now && (enable ? is_started(*now) : now->problem == platform::kCmProbDisabled)) return ok();
    sleeper_.sleep_for(kConfirmPollInterval);
  }
  return fail("Windows did not confirm device state: " + id);
}

Status TouchpadSwitch::apply_state(bool blocked) {
  const auto devices = find_touchpad_devices(tree_);
  if (!devices) return fail(devices.error());
  std::vector<std::pair<std::string, bool>> changed;
  for (const auto& id : devices->in_use()) {
    const auto node = tree_.locate(id, false);
    if (!node) continue;
    const auto status = tree_.status(*node);
    if (!status || status->problem == platform::kCmProbPhantom) continue;
    bool was_enabled = (status->status & platform::kDnStarted) != 0;
    if (blocked && status->problem == platform::kCmProbDisabled) continue;
    if (status->problem != 0) was_enabled = false;
    if (!blocked && is_started(*status)) continue;
    changed.emplace_back(id, was_enabled);
    if (auto done = set_devnode_enabled(id, !blocked); !done) {
      std::string error = done.error();
      // Newest first, so the devices return in the reverse of the order they
      // were changed in.
      for (auto entry = changed.rbegin(); entry != changed.rend(); ++entry) {
        if (auto restored = set_devnode_enabled(entry->first, entry->second); !restored) {
          error += "\nRestore failed: " + restored.error();
        }
      }
      return fail(error);
    }
  }
  if (read_state() != (blocked ? TouchpadState::disabled : TouchpadState::enabled)) {
    return fail("Windows did not confirm the requested touchpad state.");
  }
  return ok();
}

}  // namespace velutrin::touchpad_manager
