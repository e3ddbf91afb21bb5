import { useI18n } from '../runtime/i18n';
import { SUPPORTED_LOCALES } from '../runtime/locale';

export interface LanguageSelectProps {
  value?: string;
  onChange: (code: string) => void;
}

export function LanguageSelect({ value, onChange }: LanguageSelectProps) {
  const { locale, t } = useI18n();
  return (
    <select
      class="vn-lang-select"
      aria-label={t('common.language')}
      value={value ?? locale}
      onChange={(event) => onChange((event.currentTarget as HTMLSelectElement).value)}
    >
      {SUPPORTED_LOCALES.map((code) => (
        <option key={code} value={code}>
          {t(`languages.${code}`)}
        </option>
      ))}
    </select>
  );
}
