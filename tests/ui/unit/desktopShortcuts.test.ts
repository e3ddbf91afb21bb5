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

  it.each([
    ['nothing told yet (an older back end, or before its first registration)', {}, []],
    ['Print held by the window manager', { shortcuts: { alt_y: 'works', alt_n: 'works', clipboard_history: 'works', screenshot: 'taken' } }, ['screenshot']],
    ['Alt+Y and Win+C held, Alt+N off', { shortcuts: { alt_y: 'taken', alt_n: 'off', clipboard_history: 'taken', screenshot: 'works' } }, ['alt_y', 'clipboard_history']],
    ['Ctrl+Shift+Y without a hook', { shortcuts: { alt_y: 'unsupported', screenshot: 'works' } }, ['alt_y']],
    ['a name the pages do not know', { shortcuts: { voice: 'taken', screenshot: 7 } }, []],
  ])('%s', (_name, status, troubled) => {
    expect(troubledShortcuts(shortcutStatesIn(status))).toEqual(troubled);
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
