// The five hotkey fields of the settings page: where each keeps its hotkey in
// the settings record, how a new value is stored, and which slots clash.
import { hotkeyIdentity, hotkeyParts, normalizeHotkey, type HotkeySpec } from '../runtime/hotkeys';
import type { GeneralSettings } from '../runtime/settings';
import { countOf, flagOf } from './record';

export type SlotId = 'voice' | 'alt_y' | 'alt_n' | 'screenshot' | 'clipboard_history';

export const SLOT_LABEL_KEYS: Readonly<Record<SlotId, string>> = {
  voice: 'settings.hotkey.slots.voice',
  alt_y: 'settings.hotkey.slots.altY',
  alt_n: 'settings.hotkey.slots.altN',
  screenshot: 'settings.hotkey.slots.screenshot',
  clipboard_history: 'settings.hotkey.slots.clipboardHistory',
};

interface SlotKeys {
  ctrl: string;
  alt: string;
  shift: string;
  win?: string;
  vk: string;
  scanCode?: string;
}

const SLOT_KEYS: Readonly<Record<SlotId, SlotKeys>> = {
  voice: {
    ctrl: 'voice_hotkey_ctrl_enabled',
    alt: 'voice_hotkey_alt_enabled',
    shift: 'voice_hotkey_shift_enabled',
    vk: 'voice_hotkey_vk',
    scanCode: 'voice_hotkey_scan_code',
  },
  alt_y: { ctrl: 'alt_y_hotkey_ctrl', alt: 'alt_y_hotkey_alt', shift: 'alt_y_hotkey_shift', vk: 'alt_y_hotkey_vk' },
  alt_n: { ctrl: 'alt_n_hotkey_ctrl', alt: 'alt_n_hotkey_alt', shift: 'alt_n_hotkey_shift', vk: 'alt_n_hotkey_vk' },
  screenshot: {
    ctrl: 'screenshot_hotkey_ctrl',
    alt: 'screenshot_hotkey_alt',
    shift: 'screenshot_hotkey_shift',
    vk: 'screenshot_hotkey_vk',
    scanCode: 'screenshot_hotkey_scan_code',
  },
  clipboard_history: {
    ctrl: 'clipboard_history_hotkey_ctrl',
    alt: 'clipboard_history_hotkey_alt',
    shift: 'clipboard_history_hotkey_shift',
    win: 'clipboard_history_hotkey_win',
    vk: 'clipboard_history_hotkey_vk',
    scanCode: 'clipboard_history_hotkey_scan_code',
  },
};

export const slotAllowsWin = (slot: SlotId): boolean => slot === 'clipboard_history';

/** The hotkey a slot has stored in the record. */
export function storedHotkey(general: GeneralSettings, slot: SlotId): HotkeySpec {
  const keys = SLOT_KEYS[slot];
  return normalizeHotkey(
    {
      ctrl: flagOf(general, keys.ctrl),
      alt: flagOf(general, keys.alt),
      shift: flagOf(general, keys.shift),
      win: keys.win ? flagOf(general, keys.win) : false,
      vk: countOf(general, keys.vk),
      scanCode: keys.scanCode ? countOf(general, keys.scanCode) : 0,
    },
    { allowWin: slotAllowsWin(slot) },
  );
}

const CAPS_LOCK = 20;
const WIN_C: HotkeySpec = { ctrl: false, alt: false, shift: false, win: true, vk: 67, scanCode: 0, keyLabel: 'C' };

/** The `general` keys a new value of the slot writes. */
export function hotkeyPatch(general: GeneralSettings, slot: SlotId, value: HotkeySpec): Record<string, unknown> {
  const keys = SLOT_KEYS[slot];
  switch (slot) {
    case 'voice':
      // Dictation is held down with modifiers; a value without one keeps the stored chord.
      if (!value.ctrl && !value.alt && !value.shift) return {};
      return {
        [keys.ctrl]: value.ctrl,
        [keys.alt]: value.alt,
        [keys.shift]: value.shift,
        [keys.vk]: value.vk,
        [keys.scanCode!]: value.scanCode,
      };
    case 'alt_y':
    case 'alt_n':
      // These two store a key only; clearing turns the modifiers off and keeps the key.
      return {
        [keys.ctrl]: value.ctrl,
        [keys.alt]: value.alt,
        [keys.shift]: value.shift,
        [keys.vk]: value.vk > 0 ? value.vk : countOf(general, keys.vk),
      };
    case 'clipboard_history': {
      const stored = normalizeHotkey(value.vk === CAPS_LOCK ? WIN_C : value, { allowWin: true });
      return {
        [keys.ctrl]: stored.ctrl,
        [keys.alt]: stored.alt,
        [keys.shift]: stored.shift,
        [keys.win!]: stored.win,
        [keys.vk]: stored.vk,
        [keys.scanCode!]: stored.scanCode,
      };
    }
    case 'screenshot':
      return {
        screenshot_hotkey_enabled: true,
        [keys.ctrl]: value.ctrl,
        [keys.alt]: value.alt,
        [keys.shift]: value.shift,
        [keys.vk]: value.vk,
        [keys.scanCode!]: value.scanCode,
      };
  }
}

export interface ActiveSlot {
  slot: SlotId;
  hotkey: HotkeySpec;
}

/** The enabled slots with a hotkey, in a fixed order. */
export function activeSlots(general: GeneralSettings): ActiveSlot[] {
  const on = (key: string) => flagOf(general, key);
  const slots: SlotId[] = [];
  if (on('voice_enabled')) slots.push('voice');
  if (on('ai_hotkeys_enabled')) slots.push('alt_y', 'alt_n');
  if (on('screenshots_enabled') && on('screenshot_hotkey_enabled')) slots.push('screenshot');
  if (on('clipboard_history_hotkeys_enabled') && on('clipboard_history_enabled')) slots.push('clipboard_history');
  return slots
    .map((slot) => ({ slot, hotkey: storedHotkey(general, slot) }))
    .filter((entry) => hotkeyParts(entry.hotkey).length > 0);
}

/** The first other enabled slot that already uses the candidate, or null. */
export function clashingSlot(general: GeneralSettings, slot: SlotId, candidate: HotkeySpec): SlotId | null {
  if (hotkeyParts(candidate).length === 0) return null;
  const identity = hotkeyIdentity(candidate);
  const clash = activeSlots(general).find((entry) => entry.slot !== slot && hotkeyIdentity(entry.hotkey) === identity);
  return clash ? clash.slot : null;
}

/** Whether two enabled slots share one combination. */
export function anySlotsClash(general: GeneralSettings): boolean {
  const identities = activeSlots(general).map((entry) => hotkeyIdentity(entry.hotkey));
  return new Set(identities).size !== identities.length;
}
