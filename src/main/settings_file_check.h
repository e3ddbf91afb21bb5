// What set-up asks of the settings file: whether it exists and can be read
// (an unreadable file must not be replaced by the defaults), which system
// settings in it are the user's own, and the record to apply or publish.
#pragma once

#include "config/settings_store.h"
#include "main/settings_apply.h"
#include "main/setup_sequence.h"

namespace velutrin::app {

[[nodiscard]] bool settings_file_readable(const config::SettingsStore& store);

// Fills the settings steps of `steps` from the store and the apply step, as
// the program runs them. Both must outlive the steps.
void add_settings_steps(SetupSteps& steps, config::SettingsStore& store, SettingsApplier& applier);

}  // namespace velutrin::app
