import { describe, expect, it } from 'vitest';
import { resolve } from 'node:path';
import { readDesktopShortcutNames } from '../../../ui/desktop_shortcuts_plugin';
import { shortcutStatesIn, shortcutTroubleKey, tabOfShortcut, troubledShortcuts } from '../../../ui/src/settings/shortcutStates';

// The pages read the back end's shortcut answers by the program's own names.
describe('the desktop shortcuts as the back end tells them', () => {
  const names = readDesktopShortcutNames(resolve(import.meta.dirname, '../../..'));

  it('are named as the settings fields are', () => {
    expect(names.shortcuts).toEqual(['alt_y', 'alt_n', 'clipboard_history', 'screenshot']);
    expect(names.states).toEqual(['off', 'works', 'taken', 'unsupported']);
    expect(names.refusals).toEqual(['alt_with_one_key_only', 'kind', 'held_elsewhere']);
  });

  // What the fields hold: the defaults (Alt+Y, Alt+N, Win+C, Print Screen).
  const ALT_Y = { ctrl: false, alt: true, shift: false, win: false, vk: 89, scanCode: 0 };
  const stored = (slot: string) =>
    ({
      alt_y: ALT_Y,
      alt_n: { ...ALT_Y, vk: 78 },
      clipboard_history: { ctrl: false, alt: false, shift: false, win: true, vk: 67, scanCode: 0 },
      screenshot: { ctrl: false, alt: false, shift: false, win: false, vk: 44, scanCode: 0 },
    })[slot]!;
  const judged = (state: string, chord: Record<string, unknown>) => ({ state, ...chord, scan_code: chord.scanCode });
  const found = (states: Record<string, string>) => ({
    shortcuts: Object.fromEntries(Object.entries(states).map(([slot, state]) => [slot, judged(state, stored(slot))])),
  });

  it.each([
    ['nothing told yet (an older back end, or before its first registration)', {}, []],
    ['Print held by the window manager', found({ alt_y: 'works', alt_n: 'works', clipboard_history: 'works', screenshot: 'taken' }), ['screenshot']],
    ['Alt+Y and Win+C held, Alt+N off', found({ alt_y: 'taken', alt_n: 'off', clipboard_history: 'taken', screenshot: 'works' }), ['alt_y', 'clipboard_history']],
    ['Ctrl+Shift+Y without a hook, judged for that chord', { shortcuts: { alt_y: judged('unsupported', { ...ALT_Y, ctrl: true, shift: true, alt: false }) } }, []],
    ['Print judged taken, but the field holds a new chord not judged yet', { shortcuts: { screenshot: judged('taken', { ...stored('screenshot'), vk: 45 }) } }, []],
    ['a name or a state the pages do not know', { shortcuts: { voice: judged('taken', ALT_Y), screenshot: { state: 7 } } }, []],
  ])('%s', (_name, status, troubled) => {
    expect(troubledShortcuts(shortcutStatesIn(status), stored as never)).toEqual(troubled);
  });

  it('words a taken and an unsupported chord, and nothing else', () => {
    expect(shortcutTroubleKey('taken')).toBe('settings.hotkey.taken');
    expect(shortcutTroubleKey('unsupported')).toBe('settings.hotkey.unsupported');
    expect(shortcutTroubleKey('works')).toBeNull();
    expect(shortcutTroubleKey('off')).toBeNull();
    expect(shortcutTroubleKey(undefined)).toBeNull();
  });

  it('sends the user to the tab of the field', () => {
    expect(tabOfShortcut('screenshot')).toBe('screenshots');
    expect(tabOfShortcut('alt_y')).toBe('keyboard');
    expect(tabOfShortcut('clipboard_history')).toBe('keyboard');
  });
});
