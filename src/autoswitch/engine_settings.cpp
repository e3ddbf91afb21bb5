/*
 * Copies the engine's part of the general settings into a value of its own, converting the
 * replacement rules on the way.
 */
#include "autoswitch/engine_settings.h"

#include <vector>

namespace velutrin::autoswitch {

EngineSettings EngineSettings::from_config(const config::GeneralConfig& general) {
  EngineSettings settings;
  settings.auto_layout_switch = general.auto_layout_switch_enabled;
  settings.accidental_shift_correction = general.accidental_shift_correction_enabled;
  settings.skip_terminals = general.auto_layout_switch_skip_terminals_enabled;
  settings.zhe_to_colon = general.zhe_to_colon_enabled;
  std::vector<autoswitch_plan::TextReplacementRule> rules;
  rules.reserve(general.text_replacements.size());
  for (const config::TextReplacementConfig& rule : general.text_replacements) {
    // Switched-off rules are copied too, with their flag and in the configured order; nothing is
    // filtered at this point.
    rules.push_back({rule.enabled, rule.source, rule.target});
  }
  settings.text_replacements = autoswitch_plan::PreparedReplacementRules(rules);
  return settings;
}

}  // namespace velutrin::autoswitch
