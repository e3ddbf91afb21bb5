import { invokeCommand } from '../runtime/bridge';
import { useI18n } from '../runtime/i18n';
import { UpdatesPanel } from '../updates/UpdatesPanel';

const hideNotice = async () => {
  await invokeCommand('hide_app_window', { label: 'update_notice' });
};

/** The reminder that a newer version is out, with Later to hide it for a day. */
export function UpdateNotice() {
  const { localeReady } = useI18n();
  // The panel's texts come from the user's language; nothing shows before it is known.
  if (!localeReady) return null;
  return (
    <main class="vn-update-notice window-drag-region" role="dialog" aria-modal="true" aria-labelledby="updates-title" data-view="update_notice">
      <UpdatesPanel notice onLater={hideNotice} />
    </main>
  );
}
