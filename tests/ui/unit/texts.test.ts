import { describe, expect, it } from 'vitest';
import { TEXT_TABLES } from '../../../ui/src/i18n';
import {
  fillPlaceholders,
  lookupText,
  retranslateShownTextsIn,
  retranslateTemplateIn,
  translate,
  translateKnownTextIn,
  type ShownTextEntry,
} from '../../../ui/src/runtime/texts';

const t = (locale: string) => (key: string) => translate(TEXT_TABLES, locale, key);

describe('lookupText', () => {
  const table = { common: { close: 'Close', nested: { deep: 'Deep' } } };
  it.each([
    ['common.close', 'Close'],
    ['common.nested.deep', 'Deep'],
    ['common', undefined],
    ['common.nested', undefined],
    ['common.close.more', undefined],
    ['missing.key', undefined],
    ['', undefined],
    ['constructor', undefined],
    ['common.constructor', undefined],
    ['__proto__', undefined],
    ['common.__proto__', undefined],
    ['common.toString', undefined],
    ['common.hasOwnProperty', undefined],
  ])('%s gives %j', (key, expected) => {
    expect(lookupText(table, key)).toBe(expected);
  });
});

describe('text lookup with fallbacks', () => {
  it.each([
    ['en', 'editor.statusDone', 'Done'],
    ['ru', 'editor.statusDone', 'Готово'],
    ['de', 'history.clearSearch', 'Suche leeren'],
    ['es', 'screenshot.editor.ocrFailed', 'No se pudo reconocer el texto'],
    ['de', 'settings.autoswitchTerminals', 'Terminals auslassen'],
    ['pt', 'common.close', 'Close'],
    ['en', 'editor.quick', 'editor.quick'],
    ['ru', 'no.such.key', 'no.such.key'],
    ['ru', 'constructor', 'constructor'],
    ['en', 'assistance.constructor', 'assistance.constructor'],
    ['en', 'settings.tests.reason.__proto__', 'settings.tests.reason.__proto__'],
    ['constructor', 'common.close', 'Close'],
  ])('%s: %s shows %j', (locale, key, expected) => {
    expect(t(locale)(key)).toBe(expected);
  });

  it('a key the language\'s table lacks shows the English text', () => {
    const tables = { en: { editor: { statusDone: 'Done', statusError: 'Error' } }, de: { editor: { statusDone: 'Fertig' } } };
    expect(translate(tables, 'de', 'editor.statusDone')).toBe('Fertig');
    expect(translate(tables, 'de', 'editor.statusError')).toBe('Error');
  });
});

// Help texts whose wording a reader of the language noticed: each row a text
// and the words it must hold.
describe('help texts read as their language writes', () => {
  it.each([
    ['de', 'notice.correctionBody', 'Ist ein Teil des Textes bereits markiert, korrigiert Velutrin nur diesen Teil, sonst das ganze Feld.'],
    ['de', 'notice.correctionBodyNoHook', 'Ist ein Teil des Textes bereits markiert, korrigiert Velutrin nur diesen Teil, sonst das ganze Feld.'],
  ])('%s: %s', (locale, key, words) => {
    expect(t(locale)(key)).toContain(words);
  });
});

describe('fillPlaceholders', () => {
  it.each([
    ['Saved to {path}', { path: 'C:\\shots\\a.png' }, 'Saved to C:\\shots\\a.png'],
    ['Saved to {path}', { path: "$& $' $` $$ $1" }, "Saved to $& $' $` $$ $1"],
    ['{secs}s ago', { secs: 12 }, '12s ago'],
    ['{a} and {a}', { a: 'x' }, 'x and {a}'],
    ['Installed: {version} · build {build}', { version: '1.1.7', build: '344' }, 'Installed: 1.1.7 · build 344'],
    ['No token', { path: 'x' }, 'No token'],
    ['{slot}', { slot: '{slot}' }, '{slot}'],
  ])('%s with %j', (text, values, expected) => {
    expect(fillPlaceholders(text, values)).toBe(expected);
  });
});

describe('translateKnownText', () => {
  const keys = ['editor.statusReady', 'editor.statusDone', 'editor.statusError'];
  it.each([
    ['Done', 'ru', {}, 'Готово'],
    ['Готово', 'en', {}, 'Done'],
    ['Fertig', 'es', {}, 'Hecho'],
    ['connection refused', 'ru', {}, 'connection refused'],
    ['', 'ru', {}, ''],
    ['', 'ru', { emptyMatches: true }, 'Готово к работе'],
  ])('%j in %s (%j) gives %j', (value, locale, options, expected) => {
    expect(translateKnownTextIn(TEXT_TABLES, value, keys, t(locale), options)).toBe(expected);
  });

  it('takes the first key in list order when several share a text', () => {
    // "Cancel" and "Отмена" exist only under one key; "Close" under several.
    const closeKeys = ['voice.close', 'common.close', 'notice.close'];
    expect(translateKnownTextIn(TEXT_TABLES, 'Close', closeKeys, t('de'))).toBe(t('de')('voice.close'));
  });

  it('an empty key list with emptyMatches keeps the value', () => {
    expect(translateKnownTextIn(TEXT_TABLES, '', [], t('ru'), { emptyMatches: true })).toBe('');
  });
});

describe('template re-translation', () => {
  const path = 'screenshot.editor.saved';
  const savedIn = (locale: string, where: string) => fillPlaceholders(t(locale)(path), { path: where });
  const tricky = 'C:\\Users\\$&\\Saved to {path}.png';

  it.each(['en', 'ru', 'de', 'es'])('the English saved line with a path re-translates into %s', (locale) => {
    expect(retranslateTemplateIn(TEXT_TABLES, savedIn('en', tricky), path, 'path', t(locale))).toBe(savedIn(locale, tricky));
  });

  it.each(['ru', 'de', 'es'])('a %s saved line goes back to English', (locale) => {
    expect(retranslateTemplateIn(TEXT_TABLES, savedIn(locale, 'D:\\a.png'), path, 'path', t('en'))).toBe(savedIn('en', 'D:\\a.png'));
  });

  it('a value that fits no template stays', () => {
    expect(retranslateTemplateIn(TEXT_TABLES, 'Failed to open file', path, 'path', t('ru'))).toBe('Failed to open file');
  });
});

describe('retranslateShownTexts', () => {
  function holder(value: string | undefined) {
    const box = { value, writes: 0 };
    return { box, get: () => box.value, set: (next: string) => { box.value = next; box.writes += 1; } };
  }

  it('re-translates known texts and keeps unknown, empty and absent ones', () => {
    const status = holder('Done');
    const backend = holder('HTTP 502 from server');
    const empty = holder('');
    const emptyAllowed = holder('');
    const absent = holder(undefined);
    const saved = holder('Saved to C:\\x.png');
    const keys = ['editor.statusReady', 'editor.statusDone'];
    const entries: ShownTextEntry[] = [
      { get: status.get, set: status.set, keys },
      { get: backend.get, set: backend.set, keys },
      { get: empty.get, set: empty.set, keys },
      { get: emptyAllowed.get, set: emptyAllowed.set, keys, emptyMatches: true },
      { get: absent.get, set: absent.set, keys },
      { get: saved.get, set: saved.set, template: { path: 'screenshot.editor.saved', placeholder: 'path' } },
    ];
    retranslateShownTextsIn(TEXT_TABLES, entries, t('ru'));
    expect(status.box.value).toBe('Готово');
    expect(backend.box.value).toBe('HTTP 502 from server');
    expect(empty.box.value).toBe('');
    expect(emptyAllowed.box.value).toBe('Готово к работе');
    expect(absent.box.writes).toBe(0);
    expect(saved.box.value).toBe('Сохранено в C:\\x.png');
  });
});
