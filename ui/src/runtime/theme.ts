import { invokeCommand, listenEvent, subscription } from './bridge';
import { generalSettings } from './settings';

export type ResolvedTheme = 'light' | 'dark';
export type ThemePreference = 'light' | 'dark' | 'system' | string;

const DARK_QUERY = '(prefers-color-scheme: dark)';

function systemPrefersDark(): boolean {
  return typeof matchMedia === 'function' && matchMedia(DARK_QUERY).matches;
}

/** "light" and "dark" stand for themselves; anything else follows the system. */
export function resolveTheme(preference: unknown, prefersDark: boolean = systemPrefersDark()): ResolvedTheme {
  if (preference === 'light' || preference === 'dark') return preference;
  return prefersDark ? 'dark' : 'light';
}

/** A stored theme value, with the empty value meaning "system". */
export function themePreferenceOf(value: unknown): string {
  return typeof value === 'string' && value !== '' ? value : 'system';
}

export function applyTheme(preference: ThemePreference): ResolvedTheme {
  const resolved = resolveTheme(preference);
  const root = document.documentElement;
  root.setAttribute('data-theme', resolved);
  root.setAttribute('data-theme-preference', String(preference));
  root.style.colorScheme = resolved;
  return resolved;
}

/**
 * Keeps the page's theme on the stored preference: reads it at start, follows
 * "app-theme-changed", and re-reads it when the system's dark mode changes.
 * Returns the operation that ends both subscriptions.
 */
export function followAppTheme(): () => void {
  let active = true;
  invokeCommand('get_app_config').then(
    (config) => {
      if (active) applyTheme(themePreferenceOf(generalSettings(config).theme));
    },
    () => {
      if (active) applyTheme('system');
    },
  );

  const stopEvent = subscription(
    listenEvent('app-theme-changed', ({ payload }) => {
      if (active) applyTheme(themePreferenceOf(payload));
    }),
  );

  const media = typeof matchMedia === 'function' ? matchMedia(DARK_QUERY) : undefined;
  const onSystemChange = () => {
    invokeCommand('get_app_config').then(
      (config) => {
        if (active && themePreferenceOf(generalSettings(config).theme) === 'system') applyTheme('system');
      },
      () => undefined,
    );
  };
  media?.addEventListener('change', onSystemChange);

  return () => {
    active = false;
    stopEvent();
    media?.removeEventListener('change', onSystemChange);
  };
}
