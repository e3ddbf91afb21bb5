import type { ComponentChildren } from 'preact';
import { useEffect, useState } from 'preact/hooks';
import { invokeCommand, listenEvent, subscription } from '../runtime/bridge';
import { stopPointerPropagation, DRAG_REGION_ATTRIBUTE } from '../runtime/drag';
import { useI18n } from '../runtime/i18n';
import { writeGeneralPreference } from '../runtime/preferences';
import { generalSettings } from '../runtime/settings';
import { applyTheme, themePreferenceOf } from '../runtime/theme';
import { hideCurrentWindow } from '../runtime/window';
import { Icon } from './Icon';
import { minusIcon, xIcon } from './icons';
import { LanguageSelect } from './LanguageSelect';
import { ThemeSwitch } from './ThemeSwitch';

export interface WindowTitleBarProps {
  windowLabel?: string;
  showMinimize?: boolean;
  language?: string;
  theme?: string;
  showPreferences?: boolean;
  onLanguageChange?: (code: string) => void;
  onThemeChange?: (theme: string) => void;
  children?: ComponentChildren;
}

const dragRegion = { [DRAG_REGION_ATTRIBUTE]: '' };

/** The bar's own theme state, used when the page gives no `theme` input. */
function useOwnTheme(enabled: boolean): [string, (theme: string) => void] {
  const [theme, setTheme] = useState('system');
  useEffect(() => {
    if (!enabled) return undefined;
    let mounted = true;
    invokeCommand('get_app_config').then(
      (config) => {
        if (mounted) setTheme(themePreferenceOf(generalSettings(config).theme));
      },
      () => undefined,
    );
    const stop = subscription(listenEvent('app-theme-changed', ({ payload }) => setTheme(themePreferenceOf(payload))));
    return () => {
      mounted = false;
      stop();
    };
  }, [enabled]);
  return [theme, setTheme];
}

export function WindowTitleBar(props: WindowTitleBarProps) {
  const { windowLabel, showMinimize = false, showPreferences = true, language, theme, children } = props;
  const { t, setLocale } = useI18n();
  const [ownTheme, setOwnTheme] = useOwnTheme(showPreferences && theme === undefined);

  const chooseLanguage = (code: string) => {
    setLocale(code);
    props.onLanguageChange?.(code);
    void writeGeneralPreference('ui_language', code);
  };

  const chooseTheme = (value: string) => {
    applyTheme(value);
    if (theme === undefined) setOwnTheme(value);
    props.onThemeChange?.(value);
    void writeGeneralPreference('theme', value);
  };

  const minimize = () => {
    if (windowLabel) invokeCommand('minimize_app_window', { label: windowLabel }).catch(() => undefined);
  };

  const shield = {
    onPointerDownCapture: stopPointerPropagation,
    onMouseDownCapture: stopPointerPropagation,
  };

  return (
    <header class="vn-chrome window-drag-region" {...dragRegion}>
      <div class="vn-chrome-title window-drag-region" {...dragRegion}>
        {children}
      </div>
      <div class="vn-chrome-actions">
        {showPreferences ? (
          <>
            <LanguageSelect value={language} onChange={chooseLanguage} />
            <ThemeSwitch theme={theme ?? ownTheme} onChange={chooseTheme} compact />
          </>
        ) : null}
        {showMinimize && windowLabel ? (
          <button type="button" class="vn-icon-btn" aria-label={t('common.minimize')} title={t('common.minimize')} onClick={minimize} {...shield}>
            <Icon icon={minusIcon} size={16} />
          </button>
        ) : null}
        <button type="button" class="vn-icon-btn" aria-label={t('common.close')} title={t('common.close')} onClick={() => void hideCurrentWindow()} {...shield}>
          <Icon icon={xIcon} size={16} />
        </button>
      </div>
    </header>
  );
}
