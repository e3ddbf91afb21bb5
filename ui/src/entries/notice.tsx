import { useEffect } from 'preact/hooks';
import { followAppTheme, mountPage, PendingView, useShowOnFirstRender } from '../runtime';
import { UpdatesPanel } from '../updates/UpdatesPanel';

function NoticeRoot({ label }: { label: string }) {
  useEffect(() => followAppTheme(), []);
  useShowOnFirstRender();
  return (
    <PendingView view={label} windowLabel={label} showPreferences={false}>
      {label === 'update_notice' ? <UpdatesPanel /> : null}
    </PendingView>
  );
}

void mountPage((label) => <NoticeRoot label={label} />);
