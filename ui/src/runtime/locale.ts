export const SUPPORTED_LOCALES = ['en', 'ru', 'de', 'es'] as const;
export type Locale = (typeof SUPPORTED_LOCALES)[number];

/** The page language for any language tag: ru, de, es by prefix, else en. */
export function normalizeLocale(tag: unknown): Locale {
  const text = typeof tag === 'string' ? tag.trim().toLowerCase() : '';
  if (text.startsWith('ru')) return 'ru';
  if (text.startsWith('de')) return 'de';
  if (text.startsWith('es')) return 'es';
  return 'en';
}
