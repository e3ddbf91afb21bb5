import { describe, expect, it } from 'vitest';
import { normalizeLocale, SUPPORTED_LOCALES } from '../../../ui/src/runtime/locale';

describe('normalizeLocale', () => {
  it.each([
    [undefined, 'en'],
    ['', 'en'],
    ['  ', 'en'],
    ['RU', 'ru'],
    ['ru-RU', 'ru'],
    [' de-AT ', 'de'],
    ['es-419', 'es'],
    ['pt-BR', 'en'],
    ['german', 'en'],
    [42, 'en'],
  ])('%j gives %s', (tag, expected) => {
    expect(normalizeLocale(tag)).toBe(expected);
  });

  it('orders the languages en, ru, de, es', () => {
    expect([...SUPPORTED_LOCALES]).toEqual(['en', 'ru', 'de', 'es']);
  });
});
