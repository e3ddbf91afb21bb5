// Each language named in its own language; every table but the Russian one
// shows these in the language drop-down.
export const nativeLanguageNames = {
  en: 'English',
  ru: 'Русский',
  de: 'Deutsch',
  es: 'Español',
} as const;
