import { useI18n } from '../runtime/i18n';

/** The updates panel (shared by the settings page and the update notice). */
export function UpdatesPanel() {
  const { t } = useI18n();
  return (
    <section class="vn-panel vn-panel-pad w-full max-w-sm" data-view="updates">
      <h2 class="vn-section-title">{t('updates.title')}</h2>
      <p class="vn-label-desc">{t('updates.idle')}</p>
    </section>
  );
}
