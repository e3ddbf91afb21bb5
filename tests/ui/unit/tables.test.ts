import { describe, expect, it } from 'vitest';
import { TEXT_TABLES } from '../../../ui/src/i18n';
import type { TextTable } from '../../../ui/src/runtime/texts';
import { ALL_KEYS, ENGLISH_ONLY_IN_DE_ES } from './textKeys.fixture';
import { ENGLISH_TEXTS } from './englishTexts.fixture';

function flatten(table: TextTable, prefix = ''): Map<string, unknown> {
  const out = new Map<string, unknown>();
  for (const [name, node] of Object.entries(table)) {
    const key = prefix ? `${prefix}.${name}` : name;
    if (node !== null && typeof node === 'object') {
      for (const [k, v] of flatten(node as TextTable, key)) out.set(k, v);
    } else {
      out.set(key, node);
    }
  }
  return out;
}

const placeholders = (text: string) => [...text.matchAll(/\{[a-z]+\}/g)].map((m) => m[0]).sort();
const GROUP_ORDER = ['updates', 'assistance', 'common', 'languages', 'onboarding', 'editor', 'history', 'voice', 'notice', 'screenshot', 'settings'];
const gaps = new Set(ENGLISH_ONLY_IN_DE_ES);

describe.each(['en', 'ru', 'de', 'es'])('the %s table', (locale) => {
  const table = TEXT_TABLES[locale];
  const texts = flatten(table);
  const expected = ALL_KEYS.filter((key) => locale === 'en' || locale === 'ru' || !gaps.has(key));

  it('holds exactly the listed keys', () => {
    expect([...texts.keys()].sort()).toEqual([...expected].sort());
  });

  it('orders its top groups as every table does', () => {
    expect(Object.keys(table)).toEqual(GROUP_ORDER);
  });

  it('has a non-empty text with the English placeholders for every key', () => {
    const english = flatten(TEXT_TABLES.en);
    for (const [key, text] of texts) {
      expect(typeof text, key).toBe('string');
      expect((text as string).trim(), key).not.toBe('');
      expect(placeholders(text as string), key).toEqual(placeholders(english.get(key) as string));
      for (const token of placeholders(text as string)) {
        expect((text as string).split(token).length, `${key} holds ${token} once`).toBe(2);
      }
    }
  });
});

describe('the coverage lists', () => {
  it('list 556 keys and no English-only keys for German and Spanish', () => {
    expect(ALL_KEYS.length).toBe(556);
    expect(new Set(ALL_KEYS).size).toBe(556);
    expect(gaps.size).toBe(0);
  });
});

describe('English texts fixed word for word', () => {
  const english = flatten(TEXT_TABLES.en);
  it.each(ENGLISH_TEXTS)('%s', (key, text) => {
    expect(english.get(key)).toBe(text);
  });
});

describe('language names', () => {
  it.each([
    ['ru', ['Английский', 'Русский', 'Немецкий', 'Испанский']],
    ['en', ['English', 'Русский', 'Deutsch', 'Español']],
    ['de', ['English', 'Русский', 'Deutsch', 'Español']],
    ['es', ['English', 'Русский', 'Deutsch', 'Español']],
  ])('the %s drop-down lists %j', (locale, names) => {
    const group = TEXT_TABLES[locale].languages as TextTable;
    expect(['en', 'ru', 'de', 'es'].map((code) => group[code])).toEqual(names);
  });

  it.each([
    ['en', ['Russian', 'English', 'Spanish', 'German']],
    ['ru', ['Русский', 'Английский', 'Испанский', 'Немецкий']],
  ])('the %s editor output languages are %j', (locale, names) => {
    const editor = TEXT_TABLES[locale].editor as TextTable;
    expect(Object.values(editor.outputLanguages as TextTable)).toEqual(names);
  });
});
