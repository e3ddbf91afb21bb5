import { createContext, type ComponentChildren } from 'preact';
import { useCallback, useContext, useEffect, useMemo, useRef, useState } from 'preact/hooks';
import { TEXT_TABLES } from '../i18n';
import { invokeCommand, listenEvent, subscription } from './bridge';
import { normalizeLocale, type Locale } from './locale';
import {
  retranslateShownTextsIn,
  retranslateTemplateIn,
  translate,
  translateKnownTextIn,
  type KnownTextOptions,
  type ShownTextEntry,
  type Translate,
} from './texts';
import { generalSettings } from './settings';

export interface I18nRecord {
  locale: Locale;
  localeReady: boolean;
  setLocale: (code: string) => void;
  t: Translate;
}

const I18nContext = createContext<I18nRecord | null>(null);

export function translatorFor(locale: string): Translate {
  return (key: string) => translate(TEXT_TABLES, locale, key);
}

export function translateKnownText(value: string, keys: readonly string[], t: Translate, options?: KnownTextOptions) {
  return translateKnownTextIn(TEXT_TABLES, value, keys, t, options);
}

export function retranslateTemplate(value: string, path: string, placeholder: string, t: Translate): string {
  return retranslateTemplateIn(TEXT_TABLES, value, path, placeholder, t);
}

/** Keeps texts a page holds in its state in the current language. */
export function retranslateShownTexts(entries: readonly ShownTextEntry[], t: Translate): void {
  retranslateShownTextsIn(TEXT_TABLES, entries, t);
}

function startingLocale(): Locale {
  const tag = typeof navigator === 'undefined' ? undefined : navigator.language;
  return normalizeLocale(tag || 'en');
}

export function I18nProvider({ children }: { children?: ComponentChildren }) {
  // setLocale takes the code unchanged; a code without a table shows English.
  const [locale, setLocaleState] = useState<string>(startingLocale);
  const [localeReady, setLocaleReady] = useState(false);

  useEffect(() => {
    let mounted = true;
    invokeCommand('get_app_config')
      .then((config) => {
        if (mounted) setLocaleState(normalizeLocale(generalSettings(config).ui_language));
      })
      .catch((error: unknown) => console.warn('reading the language failed', error))
      .finally(() => {
        if (mounted) setLocaleReady(true);
      });
    const stop = subscription(
      listenEvent('app-language-changed', ({ payload }) => setLocaleState(normalizeLocale(payload))),
    );
    return () => {
      mounted = false;
      stop();
    };
  }, []);

  const setLocale = useCallback((code: string) => setLocaleState(code), []);
  const value = useMemo<I18nRecord>(
    () => ({ locale: locale as Locale, localeReady, setLocale, t: translatorFor(locale) }),
    [locale, localeReady, setLocale],
  );
  return <I18nContext.Provider value={value}>{children}</I18nContext.Provider>;
}

/**
 * Re-translates the texts a view keeps in its state when the view starts and
 * on every language change. `entries` is read afresh each time.
 */
export function useShownTextRetranslation(entries: () => readonly ShownTextEntry[]): void {
  const { locale, t } = useI18n();
  const latest = useRef(entries);
  latest.current = entries;
  useEffect(() => {
    retranslateShownTexts(latest.current(), t);
  }, [locale, t]);
}

export function useI18n(): I18nRecord {
  const record = useContext(I18nContext);
  if (!record) throw new Error('useI18n must be used within I18nProvider');
  return record;
}
