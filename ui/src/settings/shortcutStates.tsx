// What the back end found of each desktop shortcut when it last registered
// them (the hook status's `shortcuts`): a field whose chord another program
// holds says so, and Health names every shortcut that does not work and the
// tab where it is changed. Nothing is said before the back end has looked,
// nor of a chord it has not judged yet (one saved a moment ago).
import { createContext } from 'preact';
import { useContext } from 'preact/hooks';
import { CHORD_REFUSALS, DESKTOP_SHORTCUTS, SHORTCUT_STATES } from 'virtual:desktop-shortcuts';
import { invokeCommand } from '../runtime/bridge';
import type { HotkeySpec } from '../runtime/hotkeys';
import { shortcutStatesIn, stateOf, type ServedShortcut } from '../runtime/servedShortcuts';
import type { SlotId } from './hotkeySlots';
import type { TabId } from './tabs';

/** Per shortcut, its state and the chord judged (as hotkeyIdentity gives it). */
export type ShortcutStates = Readonly<Partial<Record<SlotId, ServedShortcut>>>;

export { shortcutStatesIn, stateOf };

export const ShortcutStatesContext = createContext<ShortcutStates>({});

export function useShortcutStates(): ShortcutStates {
  return useContext(ShortcutStatesContext);
}

/** The text key saying why the shortcut does not work, or null when it works or nothing is known. */
export function shortcutTroubleKey(state: string | undefined): string | null {
  if (state === SHORTCUT_STATES.taken) return 'settings.hotkey.taken';
  if (state === SHORTCUT_STATES.unsupported) return 'settings.hotkey.unsupported';
  return null;
}

/** The shortcuts whose stored chord does not work, in the back end's order. */
export function troubledShortcuts(states: ShortcutStates, stored: (slot: SlotId) => HotkeySpec): SlotId[] {
  return (DESKTOP_SHORTCUTS as readonly string[]).filter(
    (name) => shortcutTroubleKey(stateOf(states, name as SlotId, stored(name as SlotId))) !== null,
  ) as SlotId[];
}

/** The tab that holds the shortcut's field. */
export function tabOfShortcut(slot: SlotId): TabId {
  return slot === 'screenshot' ? 'screenshots' : slot === 'voice' ? 'voice' : 'keyboard';
}

const REFUSAL_TEXTS: Readonly<Record<string, string[]>> = {
  [CHORD_REFUSALS.alt_with_one_key_only]: ['settings.hotkey.cannotRegister', 'settings.hotkey.altOnly'],
  [CHORD_REFUSALS.kind]: ['settings.hotkey.cannotRegister'],
  [CHORD_REFUSALS.held_elsewhere]: ['settings.hotkey.heldElsewhere'],
};

/**
 * Whether the desktop would serve a chord just recorded for the field, as the
 * back end finds by trying it: the text keys of why not, or null. Only the
 * desktop shortcuts are asked; the dictation chord is the hook's.
 */
export async function refusalOfRecorded(slot: SlotId, candidate: HotkeySpec): Promise<string[] | null> {
  if (!DESKTOP_SHORTCUTS.includes(slot)) return null;
  const answer = await invokeCommand<{ refused?: unknown }>('check_recorded_hotkey', {
    slot,
    ctrl: candidate.ctrl,
    alt: candidate.alt,
    shift: candidate.shift,
    win: candidate.win,
    vk: candidate.vk,
    scanCode: candidate.scanCode,
  });
  const refused = answer?.refused;
  return typeof refused === 'string' ? (REFUSAL_TEXTS[refused] ?? ['settings.hotkey.cannotRegister']) : null;
}
