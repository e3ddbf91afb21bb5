import { useI18n } from '../runtime/i18n';
import { Icon, type IconDef } from './Icon';
import { monitorIcon, moonIcon, sunIcon } from './icons';

const CHOICES: ReadonlyArray<{ value: string; icon: IconDef; key: string }> = [
  { value: 'light', icon: sunIcon, key: 'common.themeLight' },
  { value: 'dark', icon: moonIcon, key: 'common.themeDark' },
  { value: 'system', icon: monitorIcon, key: 'common.themeSystem' },
];

export interface ThemeSwitchProps {
  theme: string;
  onChange: (theme: string) => void;
  compact?: boolean;
}

export function ThemeSwitch({ theme, onChange, compact = false }: ThemeSwitchProps) {
  const { t } = useI18n();
  return (
    <div class="vn-theme-group" role="group" aria-label={t('common.theme')}>
      {CHOICES.map((choice) => {
        const active = choice.value === theme;
        return (
          <button
            key={choice.value}
            type="button"
            class={active ? 'vn-theme-btn vn-theme-btn--active' : 'vn-theme-btn'}
            aria-pressed={active}
            title={t(choice.key)}
            onClick={() => onChange(choice.value)}
          >
            <Icon icon={choice.icon} size={14} />
            {compact ? null : <span>{t(choice.key)}</span>}
          </button>
        );
      })}
    </div>
  );
}
