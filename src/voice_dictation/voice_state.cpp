#include "voice_dictation/voice_state.h"

namespace velutrin::voice_dictation {

VoiceSettingsSnapshot VoiceSettingsSnapshot::from_config(const config::GeneralConfig& general) {
  VoiceSettingsSnapshot settings;
  settings.enabled = general.voice_enabled;
  settings.cues_enabled = general.voice_enabled && general.voice_dictation_sounds_enabled;
  settings.ctrl = general.voice_hotkey_ctrl_enabled;
  settings.alt = general.voice_hotkey_alt_enabled;
  settings.shift = general.voice_hotkey_shift_enabled;
  settings.vk = general.voice_hotkey_vk;
  settings.scan_code = general.voice_hotkey_scan_code;
  settings.live_mode = general.voice_live_mode_enabled;
  return settings;
}

void VoiceState::publish(const VoiceSettingsSnapshot& settings) {
  enabled.store(settings.enabled);
  cues_enabled.store(settings.cues_enabled);
  hotkey_ctrl.store(settings.ctrl);
  hotkey_alt.store(settings.alt);
  hotkey_shift.store(settings.shift);
  hotkey_vk.store(settings.vk);
  hotkey_scan_code.store(settings.scan_code);
  live_mode.store(settings.live_mode);
}

VoiceSettingsSnapshot VoiceState::published() const {
  return {enabled.load(),     cues_enabled.load(),     hotkey_ctrl.load(),      hotkey_alt.load(),
          hotkey_shift.load(), hotkey_vk.load(), hotkey_scan_code.load(), live_mode.load()};
}

}  // namespace velutrin::voice_dictation
