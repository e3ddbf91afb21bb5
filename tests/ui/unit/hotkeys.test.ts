import { describe, expect, it } from 'vitest';
import {
  EMPTY_HOTKEY,
  formatHotkey,
  hasHotkey,
  hotkeyFromCaptured,
  hotkeyFromKeyboardEvent,
  hotkeyIdentity,
  normalizeHotkey,
  scanKeyName,
  vkKeyName,
} from '../../../ui/src/runtime/hotkeys';

describe('vkKeyName', () => {
  it.each([
    [65, 'A'], [90, 'Z'], [48, '0'], [57, '9'],
    [112, 'F1'], [135, 'F24'], [96, 'Num 0'], [103, 'Num 7'],
    [8, 'Backspace'], [9, 'Tab'], [13, 'Enter'], [20, 'CapsLock'], [27, 'Esc'], [32, 'Space'],
    [33, 'Page Up'], [34, 'Page Down'], [35, 'End'], [36, 'Home'],
    [37, 'Left'], [38, 'Up'], [39, 'Right'], [40, 'Down'], [44, 'Print Screen'], [45, 'Insert'], [46, 'Delete'],
    [186, 'VK 0xBA'], [1, 'VK 0x1'], [255, 'VK 0xFF'],
  ])('%i is %s', (vk, name) => {
    expect(vkKeyName(vk)).toBe(name);
  });
});

describe('scanKeyName', () => {
  it.each([[0x1e, 'scan 0x1E'], [0x15e, 'scan 0x5E'], [0x05, 'scan 0x05']])('%i is %s', (scan, name) => {
    expect(scanKeyName(scan)).toBe(name);
  });
});

describe('formatHotkey', () => {
  it.each([
    [{ ctrl: true, shift: true }, undefined, 'Ctrl+Shift'],
    [{ alt: true, vk: 78 }, undefined, 'Alt+N'],
    [{ ctrl: true, alt: true, shift: true, win: true, vk: 86, keyLabel: 'V' }, undefined, 'Ctrl+Alt+Shift+Win+V'],
    [EMPTY_HOTKEY, 'Not assigned', 'Not assigned'],
    [EMPTY_HOTKEY, undefined, ''],
    [null, 'none', 'none'],
    [{ vk: 186 }, undefined, 'VK 0xBA'],
    [{ scanCode: 0x15e }, undefined, 'scan 0x5E'],
    [{ vk: 112 }, undefined, 'F1'],
    [{ vk: 103 }, undefined, 'Num 7'],
    [{ vk: 27 }, undefined, 'Esc'],
    [{ vk: 65, scanCode: 0x1e, keyLabel: 'Ф' }, undefined, 'Ф'],
    [{ keyLabel: ',' }, undefined, ','],
  ])('%j formats as %j', (hotkey, fallback, text) => {
    expect(formatHotkey(hotkey, fallback)).toBe(text);
  });

  it('hasHotkey follows the parts', () => {
    expect(hasHotkey(EMPTY_HOTKEY)).toBe(false);
    expect(hasHotkey({ keyLabel: ',' })).toBe(true);
  });
});

describe('normalizeHotkey', () => {
  it.each([
    [undefined, {}, EMPTY_HOTKEY],
    [{ win: true, vk: 67 }, {}, { ...EMPTY_HOTKEY, vk: 67, keyLabel: 'C' }],
    [{ win: true, vk: 67 }, { allowWin: true }, { ...EMPTY_HOTKEY, win: true, vk: 67, keyLabel: 'C' }],
    [{ keyLabel: '  Q  ', vk: 81 }, {}, { ...EMPTY_HOTKEY, vk: 81, keyLabel: 'Q' }],
    [{ scanCode: 0x1e }, {}, { ...EMPTY_HOTKEY, scanCode: 0x1e, keyLabel: 'scan 0x1E' }],
    [{ vk: 65 }, { forceModifiers: { ctrl: true, shift: false } }, { ...EMPTY_HOTKEY, ctrl: true, vk: 65, keyLabel: 'A' }],
    [{ vk: -3, scanCode: Number.NaN }, {}, EMPTY_HOTKEY],
  ])('%j with %j', (value, options, expected) => {
    expect(normalizeHotkey(value, options)).toEqual(expected);
  });
});

describe('hotkeyIdentity', () => {
  it.each([
    [{ ctrl: true, shift: true, vk: 86 }, '1:0:1:0:86:0'],
    [{ win: true, vk: 67 }, '0:0:0:1:67:0'],
    [EMPTY_HOTKEY, '0:0:0:0:0:0'],
  ])('%j is %s', (hotkey, identity) => {
    expect(hotkeyIdentity(hotkey)).toBe(identity);
  });

  it('ignores the key label', () => {
    expect(hotkeyIdentity({ vk: 65, keyLabel: 'A' })).toBe(hotkeyIdentity({ vk: 65, keyLabel: 'Ф' }));
  });
});

describe('hotkeyFromKeyboardEvent', () => {
  const press = (key: string, code: string, mods: Partial<Record<'ctrlKey' | 'altKey' | 'shiftKey' | 'metaKey', boolean>> = {}) =>
    hotkeyFromKeyboardEvent({ key, code, ...mods });

  it.each([
    ['ф', 'KeyA', {}, 65, 'A'],
    ['1', 'Digit1', {}, 49, '1'],
    ['F5', 'F5', {}, 116, 'F5'],
    ['7', 'Numpad7', {}, 103, 'Num 7'],
    ['Escape', 'Escape', {}, 27, 'Esc'],
    [' ', 'Space', {}, 32, 'Space'],
    ['ArrowLeft', 'ArrowLeft', {}, 37, 'Left'],
    ['Delete', 'Delete', {}, 46, 'Delete'],
    [',', 'Comma', {}, 0, ','],
    ['Unidentified', '', {}, 0, ''],
    ['Control', 'ControlLeft', { ctrlKey: true }, 0, ''],
    ['q', '', {}, 81, 'Q'],
  ])('key %j code %j', (key, code, mods, vk, label) => {
    const hotkey = press(key, code, mods);
    expect([hotkey.vk, hotkey.keyLabel]).toEqual([vk, label]);
  });

  it('keeps Win from the Meta state and the modifiers of the event', () => {
    expect(press('c', 'KeyC', { metaKey: true, ctrlKey: true })).toEqual({
      ctrl: true, alt: false, shift: false, win: true, vk: 67, scanCode: 0, keyLabel: 'C',
    });
  });
});

describe('hotkeyFromCaptured', () => {
  it.each([
    [{ vk: 255, scan_code: 0x56, label: 'Ctrl + <> ' }, { ...EMPTY_HOTKEY, vk: 255, scanCode: 0x56, keyLabel: '<>' }],
    [{ vk: 0, scan_code: 0x56, label: 'Alt+Extra' }, { ...EMPTY_HOTKEY, scanCode: 0x56, keyLabel: 'Extra' }],
    [{ vk: 65, scan_code: 0x1e, label: 'Ctrl+A' }, { ...EMPTY_HOTKEY, vk: 65, keyLabel: 'A' }],
    [{ ctrl: true, shift: true, vk: 0, scan_code: 0, label: 'Ctrl+Shift' }, { ...EMPTY_HOTKEY, ctrl: true, shift: true }],
    [{ vk: 186, scan_code: 0, label: '' }, { ...EMPTY_HOTKEY, vk: 186, keyLabel: 'VK 0xBA' }],
    [{ win: true, vk: 67, label: 'Win+C' }, { ...EMPTY_HOTKEY, vk: 67, keyLabel: 'C' }],
  ])('%j', (captured, expected) => {
    expect(hotkeyFromCaptured(captured)).toEqual(expected);
  });
});
