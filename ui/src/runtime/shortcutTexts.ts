import { formatHotkey, normalizeHotkey, type HotkeySpec } from './hotkeys';
import { generalSettings } from './settings';

export const DEFAULT_VOICE_HOTKEY = 'Ctrl+Shift';
export const DEFAULT_CORRECTION_HOTKEY = 'Alt+N';

/** The dictation shortcut as the pages name it; Win never takes part in it. */
export function voiceHotkeyText(config: unknown): string {
  const general = generalSettings(config);
  const text = formatHotkey(
    normalizeHotkey({
      ctrl: general.voice_hotkey_ctrl_enabled === true,
      alt: general.voice_hotkey_alt_enabled === true,
      shift: general.voice_hotkey_shift_enabled === true,
      vk: general.voice_hotkey_vk as number,
      scanCode: general.voice_hotkey_scan_code as number,
    }),
  );
  return text || DEFAULT_VOICE_HOTKEY;
}

/** The AI correction shortcut the settings hold. */
export function correctionHotkeyOf(config: unknown): HotkeySpec {
  const general = generalSettings(config);
  return normalizeHotkey({
    ctrl: general.alt_n_hotkey_ctrl === true,
    alt: general.alt_n_hotkey_alt === true,
    shift: general.alt_n_hotkey_shift === true,
    vk: general.alt_n_hotkey_vk as number,
    scanCode: 0,
  });
}

/** The AI correction shortcut as the help notice names it. */
export function correctionHotkeyText(config: unknown): string {
  return formatHotkey(correctionHotkeyOf(config)) || DEFAULT_CORRECTION_HOTKEY;
}
