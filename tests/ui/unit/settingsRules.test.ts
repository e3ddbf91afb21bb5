import { describe, expect, it } from 'vitest';
import { normalizeHotkey, type HotkeySpec } from '../../../ui/src/runtime/hotkeys';
import { translatorFor } from '../../../ui/src/runtime/i18n';
import { formatDownloadProgress, mergeDownloadProgress, partialDownloadProgress, type ModelDownloadProgress } from '../../../ui/src/runtime/downloadProgress';
import { anySlotsClash, clashingSlot, hotkeyPatch, storedHotkey, type SlotId } from '../../../ui/src/settings/hotkeySlots';
import { eventCountText, idleText, lastEventText } from '../../../ui/src/settings/healthText';
import { newerStatus, statusLineKey } from '../../../ui/src/settings/KeyboardTab';
import { checkFindings } from '../../../ui/src/settings/HealthTab';
import { freshRuleId } from '../../../ui/src/settings/record';
import { saveFailureOf } from '../../../ui/src/screenshot/saveFailure';
import { DICTIONARY_DISPLAY_LIMIT, canonicalKeyName, matchingTextRules, shownWords } from '../../../ui/src/settings/ruleLists';

const t = translatorFor('en');
const hk = (spec: Partial<HotkeySpec>) => normalizeHotkey(spec, { allowWin: true });

// Dictation on Ctrl+Shift, Alt+Y on Alt+Y, Alt+N on Alt+N, screenshots on
// Ctrl+Shift+S with a scan code, clipboard history on Win+V.
const general = {
  voice_enabled: true,
  voice_hotkey_ctrl_enabled: true,
  voice_hotkey_alt_enabled: false,
  voice_hotkey_shift_enabled: true,
  voice_hotkey_vk: 0,
  voice_hotkey_scan_code: 0,
  ai_hotkeys_enabled: true,
  alt_y_hotkey_ctrl: false,
  alt_y_hotkey_alt: true,
  alt_y_hotkey_shift: false,
  alt_y_hotkey_vk: 89,
  alt_n_hotkey_ctrl: false,
  alt_n_hotkey_alt: true,
  alt_n_hotkey_shift: false,
  alt_n_hotkey_vk: 78,
  screenshots_enabled: true,
  screenshot_hotkey_enabled: true,
  screenshot_hotkey_ctrl: true,
  screenshot_hotkey_alt: false,
  screenshot_hotkey_shift: true,
  screenshot_hotkey_vk: 83,
  screenshot_hotkey_scan_code: 31,
  clipboard_history_enabled: true,
  clipboard_history_hotkeys_enabled: true,
  clipboard_history_hotkey_ctrl: false,
  clipboard_history_hotkey_alt: false,
  clipboard_history_hotkey_shift: false,
  clipboard_history_hotkey_win: true,
  clipboard_history_hotkey_vk: 86,
  clipboard_history_hotkey_scan_code: 0,
};

describe('the conflict check', () => {
  it.each<[string, Record<string, unknown>, SlotId, Partial<HotkeySpec>, SlotId | null]>([
    ['the voice chord in Alt+Y', {}, 'alt_y', { ctrl: true, shift: true }, 'voice'],
    ['Alt+N in Alt+Y', {}, 'alt_y', { alt: true, vk: 78 }, 'alt_n'],
    ['a slot never clashes with itself', {}, 'alt_y', { alt: true, vk: 89 }, null],
    ['a switched-off slot is free', { screenshots_enabled: false }, 'alt_y', { ctrl: true, shift: true, vk: 83, scanCode: 31 }, null],
    ['an enabled screenshot chord clashes', {}, 'alt_y', { ctrl: true, shift: true, vk: 83, scanCode: 31 }, 'screenshot'],
    ['AI hotkeys off free both of theirs', { ai_hotkeys_enabled: false }, 'voice', { alt: true, vk: 89 }, null],
    ['clipboard history needs both of its switches', { clipboard_history_enabled: false }, 'alt_y', { win: true, vk: 86 }, null],
    ['the clipboard chord with Win', {}, 'alt_y', { win: true, vk: 86 }, 'clipboard_history'],
    ['an empty candidate clashes with nothing', { voice_hotkey_ctrl_enabled: false, voice_hotkey_shift_enabled: false }, 'alt_y', {}, null],
  ])('%s', (_, change, slot, candidate, clash) => {
    expect(clashingSlot({ ...general, ...change }, slot, hk(candidate))).toBe(clash);
  });

  it('finds two enabled slots sharing a chord, and none when one of them is off', () => {
    const shared = { ...general, alt_y_hotkey_ctrl: true, alt_y_hotkey_alt: false, alt_y_hotkey_shift: true, alt_y_hotkey_vk: 0 };
    expect(anySlotsClash(general)).toBe(false);
    // Alt+Y stored as Ctrl+Shift without a key is the voice chord.
    expect(anySlotsClash(shared)).toBe(true);
    expect(anySlotsClash({ ...general, voice_hotkey_vk: 89, voice_hotkey_alt_enabled: true, voice_hotkey_ctrl_enabled: false, voice_hotkey_shift_enabled: false })).toBe(true);
    expect(anySlotsClash({ ...general, voice_enabled: false, voice_hotkey_vk: 89, voice_hotkey_alt_enabled: true, voice_hotkey_ctrl_enabled: false, voice_hotkey_shift_enabled: false })).toBe(false);
  });
});

describe('the saving rule of each slot', () => {
  it.each<[string, SlotId, Partial<HotkeySpec>, Record<string, unknown>]>([
    ['voice takes a chord with a modifier', 'voice', { ctrl: true, alt: true, vk: 75 },
      { voice_hotkey_ctrl_enabled: true, voice_hotkey_alt_enabled: true, voice_hotkey_shift_enabled: false, voice_hotkey_vk: 75, voice_hotkey_scan_code: 0 }],
    ['voice keeps its chord when cleared', 'voice', {}, {}],
    ['voice keeps its chord for a key without modifier', 'voice', { vk: 75 }, {}],
    ['Alt+Y takes the modifiers and a new key', 'alt_y', { ctrl: true, vk: 75 },
      { alt_y_hotkey_ctrl: true, alt_y_hotkey_alt: false, alt_y_hotkey_shift: false, alt_y_hotkey_vk: 75 }],
    ['Alt+Y keeps its key when the value has none', 'alt_y', { ctrl: true, shift: true },
      { alt_y_hotkey_ctrl: true, alt_y_hotkey_alt: false, alt_y_hotkey_shift: true, alt_y_hotkey_vk: 89 }],
    ['Alt+N cleared keeps its key, modifiers off', 'alt_n', {},
      { alt_n_hotkey_ctrl: false, alt_n_hotkey_alt: false, alt_n_hotkey_shift: false, alt_n_hotkey_vk: 78 }],
    ['Caps Lock for clipboard history stores Win+C', 'clipboard_history', { ctrl: true, vk: 20 },
      { clipboard_history_hotkey_ctrl: false, clipboard_history_hotkey_alt: false, clipboard_history_hotkey_shift: false, clipboard_history_hotkey_win: true, clipboard_history_hotkey_vk: 67, clipboard_history_hotkey_scan_code: 0 }],
    ['clipboard history keeps Win', 'clipboard_history', { win: true, shift: true, vk: 72 },
      { clipboard_history_hotkey_ctrl: false, clipboard_history_hotkey_alt: false, clipboard_history_hotkey_shift: true, clipboard_history_hotkey_win: true, clipboard_history_hotkey_vk: 72, clipboard_history_hotkey_scan_code: 0 }],
    ['a screenshot value switches its hotkey on', 'screenshot', { alt: true, vk: 80, scanCode: 25 },
      { screenshot_hotkey_enabled: true, screenshot_hotkey_ctrl: false, screenshot_hotkey_alt: true, screenshot_hotkey_shift: false, screenshot_hotkey_vk: 80, screenshot_hotkey_scan_code: 25 }],
    ['a cleared screenshot hotkey stores nothing but stays switched on', 'screenshot', {},
      { screenshot_hotkey_enabled: true, screenshot_hotkey_ctrl: false, screenshot_hotkey_alt: false, screenshot_hotkey_shift: false, screenshot_hotkey_vk: 0, screenshot_hotkey_scan_code: 0 }],
  ])('%s', (_, slot, value, patch) => {
    expect(hotkeyPatch(general, slot, hk(value))).toEqual(patch);
  });

  it('reads each slot back as stored, Win only for clipboard history', () => {
    expect(storedHotkey(general, 'alt_y')).toMatchObject({ alt: true, vk: 89, keyLabel: 'Y', win: false });
    expect(storedHotkey(general, 'clipboard_history')).toMatchObject({ win: true, vk: 86 });
    expect(storedHotkey({ ...general, voice_hotkey_scan_code: 31 }, 'voice')).toMatchObject({ scanCode: 31 });
    expect(storedHotkey({ alt_y_hotkey_vk: 89, clipboard_history_hotkey_win: true }, 'alt_y').win).toBe(false);
  });
});

describe('key names of the remap rules', () => {
  it.each([
    [' q ', 'Q'], ['f4', 'F4'], ['hwheelleft', 'HWheelLeft'], ['HWHEELRIGHT', 'HWheelRight'], ['x1', 'X1'],
    ['Esc', 'Esc'], ['PageDown', 'PageDown'], ['', ''], ['   ', ''], ['ж', 'Ж'],
  ])('%j is %j', (typed, name) => {
    expect(canonicalKeyName(typed)).toBe(name);
  });
});

describe('fresh rule ids', () => {
  it('adds a counter when the time gives a taken id', () => {
    expect(freshRuleId('custom_', 5, [])).toBe('custom_5');
    expect(freshRuleId('custom_', 5, ['custom_5'])).toBe('custom_5_2');
    expect(freshRuleId('custom_', 5, ['custom_5', 'custom_5_2'])).toBe('custom_5_3');
  });
});

describe('the dictionary column', () => {
  const many = Array.from({ length: 300 }, (_, i) => `word${i}`);
  it.each<[string, string[], string, string[] | number]>([
    ['every word without a query', ['b', 'a'], '', ['b', 'a']],
    ['the query is trimmed and ignores case', ['Привет', 'мир', 'ПРИВЕТИК'], '  привет ', ['Привет', 'ПРИВЕТИК']],
    ['stops at the limit', many, '', DICTIONARY_DISPLAY_LIMIT],
    ['keeps stored order under a query', many, 'word29', ['word29', 'word290', 'word291', 'word292', 'word293', 'word294', 'word295', 'word296', 'word297', 'word298', 'word299']],
  ])('%s', (_, words, query, expected) => {
    const shown = shownWords(words, query);
    if (typeof expected === 'number') {
      expect(shown.length).toBe(expected);
      expect(shown[0]).toBe('word0');
    } else {
      expect(shown).toEqual(expected);
    }
  });
});

describe('the text replacement search', () => {
  const rules = [
    { id: '1', enabled: true, source: 'teh', target: 'the', description: 'Typo FIX' },
    { id: '2', enabled: true, source: 'brb', target: 'be right back' },
    { id: '3', enabled: true, target: 'x' },
  ];
  it.each<[string, string[]]>([
    ['', ['1', '2', '3']],
    ['  fix ', ['1']],
    ['RIGHT', ['2']],
    ['teh the', ['1']],
    ['zzz', []],
  ])('%j finds %j, and a rule missing fields is searched as empty text', (query, ids) => {
    expect(matchingTextRules(rules, query).map((rule) => rule.id)).toEqual(ids);
  });
});

describe('hook health words', () => {
  it.each<[unknown, string]>([
    [Number.NaN, 'unknown'], [2 ** 53 - 1, 'unknown'], [18446744073709551615, 'unknown'], ['5', 'unknown'],
    [499, 'active now'], [42_000, '42s'], [59_600, '1m 0s'], [185_000, '3m 5s'], [3_600_000, '1h 0m'], [7_620_000, '2h 7m'],
  ])('idle %s is %s', (value, text) => {
    expect(idleText(value, t)).toBe(text);
  });

  it.each<[string, number, string]>([
    ['ru', 42_000, '42 с'], ['ru', 185_000, '3 мин 5 с'], ['ru', 7_620_000, '2 ч 7 мин'], ['de', 185_000, '3 min 5 s'], ['es', 42_000, '42 s'],
  ])('in %s idle %i is %s, in the reader\'s units', (locale, value, text) => {
    expect(idleText(value, translatorFor(locale))).toBe(text);
  });

  it.each([[0, 'just now'], [1_499, 'just now'], [1_500, '2s ago'], [12_000, '12s ago']])('last event %i ms ago is %s', (ms, text) => {
    expect(lastEventText(ms, t)).toBe(text);
  });

  it('groups the event count', () => {
    expect(eventCountText(12_345, t)).toMatch(/^12.345 events$/);
  });
});

describe('keyboard check findings', () => {
  it.each<[Record<string, boolean>, boolean, string[]]>([
    [{ keyboard_ready: true, ai_enabled: true, watchdog_enabled: true }, false, ['ready', 'noConflicts']],
    [{ keyboard_ready: false, ai_enabled: false, watchdog_enabled: false }, true, ['notReady', 'conflicts', 'aiDisabled', 'watchdogDisabled']],
    [{ keyboard_ready: true, capture_active: true, voice_active: true, replacement_active: true, ai_enabled: true, watchdog_enabled: true }, false,
      ['ready', 'noConflicts', 'captureActive', 'voiceActive', 'replacementActive']],
  ])('%j with conflicts %s', (result, conflicts, findings) => {
    expect(checkFindings(result, conflicts)).toEqual(findings);
  });
});

describe('correction status revisions', () => {
  it.each([
    [{ code: 'checking', revision: 5 }, { code: 'idle', revision: 3 }, 'checking'],
    [{ code: 'checking', revision: 5 }, { code: 'pasting', revision: 5 }, 'pasting'],
    [{ code: 'checking', revision: 5 }, { code: 'paste_sent', revision: 6 }, 'paste_sent'],
    [null, { code: 'idle', revision: 0 }, 'idle'],
  ])('kept %j, then %j: %s shown', (kept, arrived, code) => {
    expect(newerStatus(kept, arrived).code).toBe(code);
  });
});

describe('speech model download progress', () => {
  const p = (fields: Partial<ModelDownloadProgress>): ModelDownloadProgress => ({ downloaded: 0, total: 0, percentage: 0, stage: 'downloading', ...fields });

  it('starts a resumed download at the partial share of 95 %', () => {
    expect(partialDownloadProgress({ model_installed: false, partial_download_bytes: 50, partial_download_total: 100 })).toEqual(
      p({ downloaded: 50, total: 100, percentage: 47.5, resumable: true, indeterminate: false }),
    );
    expect(partialDownloadProgress({ model_installed: true, partial_download_bytes: 50, partial_download_total: 100 })).toBeNull();
    expect(partialDownloadProgress({ partial_download_total: 0 })).toBeNull();
  });

  it.each<[string, ModelDownloadProgress | null, ModelDownloadProgress | null, 'kept' | 'next']>([
    ['nothing new keeps', p({ downloaded: 5 }), null, 'kept'],
    ['the first report is taken', null, p({ downloaded: 5 }), 'next'],
    ['complete always wins', p({ downloaded: 9, stage: 'extracting' }), p({ stage: 'complete', percentage: 100 }), 'next'],
    ['nothing follows complete', p({ stage: 'complete', percentage: 100 }), p({ downloaded: 99 }), 'kept'],
    ['extracting follows downloading', p({ downloaded: 9 }), p({ downloaded: 1, stage: 'extracting' }), 'next'],
    ['a larger total', p({ downloaded: 9, total: 10 }), p({ downloaded: 1, total: 20 }), 'next'],
    ['more bytes', p({ downloaded: 9 }), p({ downloaded: 10 }), 'next'],
    ['fewer bytes never go back', p({ downloaded: 9 }), p({ downloaded: 8, percentage: 99 }), 'kept'],
    ['same bytes, larger percent', p({ downloaded: 9, percentage: 1 }), p({ downloaded: 9, percentage: 2 }), 'next'],
  ])('%s', (_, kept, next, winner) => {
    expect(mergeDownloadProgress(kept, next)).toBe(winner === 'kept' ? kept : next);
  });

  it.each<[string, ModelDownloadProgress | null, number | null, RegExp]>([
    ['no report yet', null, null, /^Checking archive size…$/],
    ['complete', p({ stage: 'complete' }), 0, /^Ready$/],
    ['without a total: size unknown, no percent, no time left', p({ downloaded: 2048 }), 0, /^Downloading: 2 KB · size unknown · avg speed: 1 KB\/s$/],
    ['with a total', p({ downloaded: 1024 * 1024, total: 4 * 1024 * 1024 }), 0, /^Downloading: 1.024 KB \/ 4.096 KB · 25% · avg speed: 512 KB\/s · Left: 0:06$/],
    ['resuming, megabytes per second', p({ downloaded: 60 * 1024 * 1024, total: 10 * 60 * 1024 * 1024, resumable: true }), 0, /^Resuming: .* · 10% · avg speed: 30 MB\/s · Left: 0:18$/],
    ['an hour left', p({ downloaded: 1024, total: 10 * 1024 * 1024 }), 0, /avg speed: 0.5 KB\/s · Left: 5:41:18$/],
    ['extracting', p({ downloaded: 1, total: 2, stage: 'extracting' }), null, /^Extracting: /],
  ])('%s', (_, progress, start, line) => {
    expect(formatDownloadProgress(progress, start, 2000, t)).toMatch(line);
  });
});

describe('what a failed save says', () => {
  it.each([
    [
      'Failed to save screenshot: the screenshot folder in Settings, "Shots", is not a full path; choose a full path in Settings, Screenshots',
      { key: 'screenshot.editor.saveFolderNotFull', placeholder: 'folder', value: 'Shots' },
    ],
    ['Failed to save screenshot: Permission denied', { key: 'screenshot.editor.saveFailedBecause', placeholder: 'reason', value: 'Permission denied' }],
    ['No space left on device', { key: 'screenshot.editor.saveFailedBecause', placeholder: 'reason', value: 'No space left on device' }],
    ['', { key: 'screenshot.editor.saveFailed' }],
  ])('%j', (error, expected) => {
    expect(saveFailureOf(error)).toEqual(expected);
  });
});

describe('correction status line', () => {
  const notKept = "The clipboard's content could not be kept, so it was left as it is and nothing was copied: no memory";
  it.each([
    ['', null, 'assistance.idle'],
    ['paste_sent', null, 'assistance.paste_sent'],
    ['capture_failed', 'Failed to capture selected text', 'assistance.capture_failed'],
    ['capture_failed', notKept, 'assistance.clipboard_not_kept'],
    ['request_failed', notKept, 'assistance.request_failed'],
  ])('%s after %j reads %s', (code, lastError, key) => {
    expect(statusLineKey(code, lastError)).toBe(key);
  });
});
