// The real settings store in a folder of its own, beside the simulated
// registry and session settings the accessibility policy works on: for the
// tests that run the apply step and the set-up over them.
#pragma once

#include "common/log.h"
#include "common/sleeper.h"
#include "config/settings_store.h"
#include "config_test_ports.h"
#include "main/global_hotkey_state.h"
#include "platform/sim/sim_accessibility_parameters.h"
#include "platform/sim/sim_registry.h"

namespace velutrin::app::testing {

struct SettingsOverSimRegistry {
  const ScopedLogCapture log;
  config::testing::TempFolder folder;
  config::testing::FixedSystemLanguage english{0x0409};
  config::testing::MarkerProtector protector;
  SystemSleeper sleeper;
  config::SettingsStore store{folder.path(), english, protector, sleeper};
  PublishedHotkeys hotkeys;
  sim::SimRegistry registry;
  sim::SimAccessibilityParameters session;
};

}  // namespace velutrin::app::testing
