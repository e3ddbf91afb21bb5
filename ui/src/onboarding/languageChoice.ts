import { normalizeLocale, type Locale } from '../runtime/locale';

/** The languages the wizard offers, in the order of its grid. */
export const ONBOARDING_LANGUAGES: readonly Locale[] = ['en', 'ru', 'de', 'es'];

/**
 * The wizard's language: `own` is null while the page's current language
 * stands (nothing chosen yet), and `picked` says the user clicked one, after
 * which the system's answer no longer moves it.
 */
export interface LanguageChoice {
  own: Locale | null;
  picked: boolean;
}

export const NO_CHOICE: LanguageChoice = { own: null, picked: false };

/** The system's language tag as one of the wizard's languages; unknown tags are English. */
export function systemLanguageOf(tag: unknown): Locale {
  return normalizeLocale(tag);
}

/**
 * The system language becomes the chosen one only while the user has not
 * chosen: the answer may arrive late, after a click on another language.
 */
export function withSystemAnswer(choice: LanguageChoice, system: Locale): LanguageChoice {
  return choice.picked ? choice : { own: system, picked: false };
}

export function withUserPick(_choice: LanguageChoice, language: Locale): LanguageChoice {
  return { own: language, picked: true };
}

/** The language the wizard shows as chosen and sends at Finish. */
export function chosenLanguage(choice: LanguageChoice, pageLocale: Locale): Locale {
  return choice.own ?? pageLocale;
}

/**
 * The language to put back on the page, or null: the page's language may be
 * moved by the page root's late settings read or by a language event, and
 * until Finish has stored the choice the wizard's own language holds.
 */
export function languageToRestore(choice: LanguageChoice, pageLocale: string): Locale | null {
  return choice.own !== null && choice.own !== pageLocale ? choice.own : null;
}

export interface OnboardingChoices {
  language: Locale;
  theme: string;
  voiceEnabled: boolean;
}

/** The arguments of `complete_onboarding`; an unknown theme goes as "system". */
export function completionArguments(choices: OnboardingChoices): Record<string, unknown> {
  const theme = choices.theme === 'light' || choices.theme === 'dark' ? choices.theme : 'system';
  return { language: choices.language, theme, voiceEnabled: choices.voiceEnabled };
}
