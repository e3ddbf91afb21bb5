// The accessibility-shortcut policy as the set-up and the apply step run it,
// over the user's registry and the session's parameters.
#pragma once

#include <functional>

#include "common/result.h"
#include "config/app_config.h"
#include "config/settings_store.h"
#include "platform/accessibility_parameters.h"
#include "platform/registry.h"

namespace velutrin::app {

using AccessibilityPolicyStep = std::function<Status(config::AppConfig&)>;

// For the set-up: the user's own flags it reads are saved into the settings
// file before the registry changes; when they cannot be, nothing changes.
// Flags it puts back (a switch-off whose restore failed before) leave the
// file once they are back.
[[nodiscard]] AccessibilityPolicyStep setup_accessibility_policy(config::SettingsStore& store,
                                                                 platform::Registry& registry,
                                                                 platform::AccessibilityParameters& parameters);

// For the apply step, which saves the user's flags with the record and
// writes them back when that save fails.
[[nodiscard]] AccessibilityPolicyStep apply_step_accessibility_policy(platform::Registry& registry,
                                                                      platform::AccessibilityParameters& parameters);

}  // namespace velutrin::app
