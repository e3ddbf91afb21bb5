// The settings the engine acts on, as one immutable value. The settings apply
// step builds a new one and publishes it; the hook thread reads the published
// one and never the settings file.
#pragma once

#include "autoswitch_plan/text_replacement_plan.h"
#include "config/app_config.h"

namespace velutrin::autoswitch {

struct EngineSettings {
  bool auto_layout_switch{true};
  bool accidental_shift_correction{true};
  bool skip_terminals{true};
  bool zhe_to_colon{true};
  // Prepared once here, at apply time, not at every finished word.
  autoswitch_plan::PreparedReplacementRules text_replacements;

  [[nodiscard]] static EngineSettings from_config(const config::GeneralConfig& general);
  // Watches keys at all: either correction is on.
  [[nodiscard]] bool engine_enabled() const { return auto_layout_switch || accidental_shift_correction; }
};

}  // namespace velutrin::autoswitch
