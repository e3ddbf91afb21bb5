import { describe, expect, it } from 'vitest';
import {
  CaptureIntake,
  classifyFailure,
  DUPLICATE_WINDOW_MS,
  historyEntriesOf,
  hotkeyFailureStatus,
  languageNameFor,
  QUICK_ACTIONS,
  selectionOf,
  withSelection,
} from '../../../ui/src/editor/editorRules';

describe('failure classification', () => {
  it.each([
    ['Invalid token', 'auth'],
    ['HTTP 401: invalid or expired token', 'auth'],
    ['API token is missing', 'auth'],
    ['Нужен аккаунт Velutrin. Откройте Настройки -> Аккаунт и нажмите "Войти через сайт". После входа приложение получит токен автоматически.', 'auth'],
    ['token limit exceeded', 'quota'],
    ['Monthly token allowance used up', 'quota'],
    ['Insufficient BALANCE', 'quota'],
    ['Лимит исчерпан', 'quota'],
    ['Недостаточно средств', 'quota'],
    ['Invalid token: token limit reached', 'auth'],
    ['Network error: connection refused', 'error'],
    ['', 'error'],
  ])('%j is %s', (text, kind) => {
    expect(classifyFailure(text)).toBe(kind);
  });
});

describe('open-in-editor shortcut failures', () => {
  it.each([
    [
      "The clipboard's content could not be kept, so it was left as it is and nothing was copied: The clipboard holds content that cannot be copied (format #128)",
      'editor.statusClipboardNotKept',
    ],
    ['Failed to capture selected text', 'editor.statusSelectionNotCopied'],
    ['Hotkey release timed out', 'editor.statusHotkeyHeld'],
    ['Failed to capture selected text: the selection is larger than the 64 MiB the program reads', 'editor.statusSelectionTooLarge'],
    ['Failed to capture selected text: a terminal is not sent Ctrl+C', 'editor.statusTerminalNotCopied'],
    ['No foreground window available', 'editor.statusNoWindowToCopy'],
    [null, 'editor.statusSelectionNotCopied'],
  ])('%j tells %s', (error, key) => {
    expect(hotkeyFailureStatus(error)).toBe(key);
  });
});

describe('output language', () => {
  it.each([
    [0, 'Русский'],
    [1, 'English'],
    [2, 'Español'],
    [3, 'Deutsch'],
    [4, 'Русский'],
    [7, 'Русский'],
    [-1, 'Русский'],
  ])('index %i sends %s', (index, name) => {
    expect(languageNameFor(index)).toBe(name);
  });

  it('chips run actions 0, 3, 2, 1, 6, 7 in that order', () => {
    expect(QUICK_ACTIONS.map((chip) => chip.action)).toEqual([0, 3, 2, 1, 6, 7]);
  });
});

describe('the settings record', () => {
  it.each([
    [{ actions: { editor_action_index: 5, language_index: 3 } }, { action: 5, language: 3 }],
    [{ actions: { editor_action_index: 8, language_index: 7 } }, { action: 0, language: 7 }],
    [{ actions: { editor_action_index: 1.5, language_index: '2' } }, { action: 0, language: 0 }],
    [{ actions: null }, { action: 0, language: 0 }],
    [{}, { action: 0, language: 0 }],
    [null, { action: 0, language: 0 }],
  ])('%j gives %j', (config, expected) => {
    expect(selectionOf(config)).toEqual(expected);
  });

  it('a write keeps every other key of the freshly read record', () => {
    const read = { general: { theme: 'dark' }, actions: { editor_action_index: 0, language_index: 0, other: true }, extra: [1] };
    expect(withSelection(read, 6, 2)).toEqual({
      general: { theme: 'dark' },
      actions: { editor_action_index: 6, language_index: 2, other: true },
      extra: [1],
    });
  });
});

describe('captured texts', () => {
  it('a blank or non-text capture changes nothing; surrounding spaces are kept', () => {
    const intake = new CaptureIntake();
    expect(intake.offer('pending', '   ', 0, false)).toBeNull();
    expect(intake.offer('pending', null, 0, false)).toBeNull();
    expect(intake.offer('event', { text: 'x' }, 0, false)).toBeNull();
    expect(intake.offer('pending', ' x ', 0, false)).toBe(' x ');
  });

  it.each([
    ['event then store, soon', ['event', 'pending'], [0, 300], ['hi', null]],
    ['store then event, soon', ['pending', 'event'], [0, 300], ['hi', null]],
    ['event then store, much later', ['event', 'pending'], [0, DUPLICATE_WINDOW_MS + 1], ['hi', 'hi']],
    ['two events (two captures)', ['event', 'event'], [0, 300], ['hi', 'hi']],
    ['two store answers (two captures)', ['pending', 'pending'], [0, 300], ['hi', 'hi']],
    ['a third delivery after a dropped copy is a new capture', ['event', 'pending', 'pending'], [0, 100, 200], ['hi', null, 'hi']],
  ] as const)('%s', (_what, sources, times, shown) => {
    const intake = new CaptureIntake();
    expect(sources.map((source, i) => intake.offer(source, 'hi', times[i], false))).toEqual(shown);
  });

  it('a capture during processing waits, is handed over once, and its duplicate is still dropped', () => {
    const intake = new CaptureIntake();
    expect(intake.offer('event', 'first', 0, true)).toBeNull();
    expect(intake.offer('pending', 'first', 100, true)).toBeNull();
    expect(intake.offer('event', 'second', 200, true)).toBeNull();
    expect(intake.takeWaiting()).toBe('second');
    expect(intake.takeWaiting()).toBeNull();
    expect(intake.offer('pending', 'second', 300, false)).toBeNull();
  });
});

describe('history answers', () => {
  it('keeps the entries it can show and refuses a non-list', () => {
    const good = { id: 'a', timestamp: '2026-12-17T08:00:00Z', action_index: 0, action: 'Fix', language_index: 0, language: 'Русский', text: 't', preview: 't' };
    expect(historyEntriesOf([good, null, { id: 5, text: 'x' }, { id: 'b' }])).toEqual([good]);
    expect(historyEntriesOf({ entries: [] })).toBeNull();
  });
});
