import { describe, expect, it } from 'vitest';
import { resolveTheme, themePreferenceOf } from '../../../ui/src/runtime/theme';

describe('resolveTheme', () => {
  it.each([
    ['light', true, 'light'],
    ['light', false, 'light'],
    ['dark', false, 'dark'],
    ['dark', true, 'dark'],
    ['system', true, 'dark'],
    ['system', false, 'light'],
    ['', true, 'dark'],
    ['sepia', false, 'light'],
    [undefined, true, 'dark'],
  ])('%j with a dark system %s is %s', (preference, prefersDark, expected) => {
    expect(resolveTheme(preference, prefersDark)).toBe(expected);
  });
});

describe('themePreferenceOf', () => {
  it.each([
    ['dark', 'dark'],
    ['light', 'light'],
    ['system', 'system'],
    ['', 'system'],
    [null, 'system'],
    [7, 'system'],
  ])('%j gives %s', (value, expected) => {
    expect(themePreferenceOf(value)).toBe(expected);
  });
});
