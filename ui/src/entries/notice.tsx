import { useEffect } from 'preact/hooks';
import { followAppTheme, mountPage, useShowOnFirstRender } from '../runtime';
import { HelpNotice, helpKindOf } from '../notice/HelpNotice';
import { UpdateNotice } from '../notice/UpdateNotice';

function NoticeRoot({ label }: { label: string }) {
  useEffect(() => followAppTheme(), []);
  useShowOnFirstRender();
  return label === 'update_notice' ? <UpdateNotice /> : <HelpNotice kind={helpKindOf(label)} />;
}

void mountPage((label) => <NoticeRoot label={label} />);
