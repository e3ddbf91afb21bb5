// What the back end found of each desktop shortcut when it last registered
// them (the hook status's `shortcuts`), read the same way by every page that
// tells whether a shortcut works: the settings fields, Health and the help
// notices. Nothing is said before the back end has looked, nor of a chord it
// has not judged yet (one saved a moment ago).
import { DESKTOP_SHORTCUTS } from 'virtual:desktop-shortcuts';
import { hotkeyIdentity, type HotkeySpec } from './hotkeys';

/** A shortcut's state and the chord judged (as hotkeyIdentity gives it). */
export interface ServedShortcut {
  state: string;
  chord: string;
}

export type ServedShortcuts = Readonly<Partial<Record<string, ServedShortcut>>>;

export function shortcutStatesIn(status: unknown): ServedShortcuts {
  const found = typeof status === 'object' && status !== null ? (status as Record<string, unknown>).shortcuts : undefined;
  if (typeof found !== 'object' || found === null) return {};
  const states: Partial<Record<string, ServedShortcut>> = {};
  for (const name of DESKTOP_SHORTCUTS) {
    const entry = (found as Record<string, unknown>)[name];
    if (typeof entry !== 'object' || entry === null) continue;
    const { state, ctrl, alt, shift, win, vk, scan_code: scanCode } = entry as Record<string, unknown>;
    if (typeof state !== 'string') continue;
    states[name] = { state, chord: hotkeyIdentity({ ctrl, alt, shift, win, vk, scanCode } as Partial<HotkeySpec>) };
  }
  return states;
}

/** The state of the chord the field holds now; nothing while that chord is not judged. */
export function stateOf(states: ServedShortcuts, name: string, stored: HotkeySpec): string | undefined {
  const found = states[name];
  return found && found.chord === hotkeyIdentity(stored) ? found.state : undefined;
}
