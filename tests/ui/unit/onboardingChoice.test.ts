import { describe, expect, it } from 'vitest';
import {
  NO_CHOICE,
  chosenLanguage,
  completionArguments,
  languageToRestore,
  systemLanguageOf,
  withSystemAnswer,
  withUserPick,
} from '../../../ui/src/onboarding/languageChoice';

describe('the system language', () => {
  it.each([
    ['ru', 'ru'],
    ['de', 'de'],
    ['es', 'es'],
    ['en', 'en'],
    ['pt', 'en'],
    ['', 'en'],
    [null, 'en'],
  ])('tag %j is %s', (tag, expected) => {
    expect(systemLanguageOf(tag)).toBe(expected);
  });
});

describe('the chosen language', () => {
  it('follows the page until something is chosen', () => {
    expect(chosenLanguage(NO_CHOICE, 'de')).toBe('de');
    expect(languageToRestore(NO_CHOICE, 'de')).toBeNull();
  });

  it('takes the system answer while the user has not picked', () => {
    const choice = withSystemAnswer(NO_CHOICE, 'es');
    expect(chosenLanguage(choice, 'en')).toBe('es');
  });

  it('keeps the user pick when the system answer arrives late', () => {
    const choice = withSystemAnswer(withUserPick(NO_CHOICE, 'ru'), 'de');
    expect(chosenLanguage(choice, 'de')).toBe('ru');
  });

  it.each([
    ['a late settings read moves the page away', 'ru', 'en', 'ru'],
    ['the page already shows the choice', 'ru', 'ru', null],
  ] as const)('%s: restores %s over %s → %j', (_case, picked, page, expected) => {
    expect(languageToRestore(withUserPick(NO_CHOICE, picked), page)).toBe(expected);
  });
});

describe('the completion arguments', () => {
  it.each([
    ['dark', 'dark'],
    ['light', 'light'],
    ['system', 'system'],
    ['sepia', 'system'],
  ])('theme %s is sent as %s', (theme, sent) => {
    expect(completionArguments({ language: 'de', theme, voiceEnabled: false })).toEqual({ language: 'de', theme: sent, voiceEnabled: false });
  });
});
