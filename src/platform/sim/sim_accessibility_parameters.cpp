/*
 * Keeps the three accessibility settings in memory and hands them out or replaces them under one
 * mutex, so calls from several threads do not mix. Each set call is first added to a log, then
 * either fails with the injected error or stores the value.
 */
#include "platform/sim/sim_accessibility_parameters.h"

#include <memory>

namespace velutrin::sim {

using platform::FilterKeysParameters;
using platform::FlagsOnlyParameters;
using platform::ParameterFailure;

std::expected<FlagsOnlyParameters, ParameterFailure> SimAccessibilityParameters::sticky_keys() const {
  const std::lock_guard lock(mutex_);
  return sticky;
}
std::expected<FilterKeysParameters, ParameterFailure> SimAccessibilityParameters::filter_keys() const {
  const std::lock_guard lock(mutex_);
  return filter;
}
std::expected<FlagsOnlyParameters, ParameterFailure> SimAccessibilityParameters::toggle_keys() const {
  const std::lock_guard lock(mutex_);
  return toggle;
}

std::expected<void, ParameterFailure> SimAccessibilityParameters::set_sticky_keys(const FlagsOnlyParameters& value,
                                                                                  std::uint32_t win_ini) {
  const std::lock_guard lock(mutex_);
  // Logged before the failure check, so calls() also shows attempts that failed. The log entry has
  // the shape of the filter settings; here only its flags are filled and the other four fields are
  // 0.
  calls_.push_back({Which::sticky, {value.flags, 0, 0, 0, 0}, win_ini});
  // An injected failure returns before the assignment, so the old value stays readable. It repeats
  // on later calls until the optional is cleared.
  if (fail_set_of_sticky) return std::unexpected(ParameterFailure{*fail_set_of_sticky});
  sticky = value;
  return {};
}
std::expected<void, ParameterFailure> SimAccessibilityParameters::set_filter_keys(const FilterKeysParameters& value,
                                                                                  std::uint32_t win_ini) {
  const std::lock_guard lock(mutex_);
  calls_.push_back({Which::filter, value, win_ini});
  if (fail_set_of_filter) return std::unexpected(ParameterFailure{*fail_set_of_filter});
  filter = value;
  return {};
}
std::expected<void, ParameterFailure> SimAccessibilityParameters::set_toggle_keys(const FlagsOnlyParameters& value,
                                                                                  std::uint32_t win_ini) {
  const std::lock_guard lock(mutex_);
  calls_.push_back({Which::toggle, {value.flags, 0, 0, 0, 0}, win_ini});
  if (fail_set_of_toggle) return std::unexpected(ParameterFailure{*fail_set_of_toggle});
  toggle = value;
  return {};
}

// Returns a copy made under the lock, so the caller can go through it while other threads add
// calls.
std::vector<SimAccessibilityParameters::SetCall> SimAccessibilityParameters::calls() const {
  const std::lock_guard lock(mutex_);
  return calls_;
}

}  // namespace velutrin::sim

namespace velutrin::platform {
// Each call makes a separate object with the default settings and an empty log.
std::unique_ptr<AccessibilityParameters> make_accessibility_parameters() {
  return std::make_unique<sim::SimAccessibilityParameters>();
}
}  // namespace velutrin::platform
