import { render, type ComponentChildren } from 'preact';
import { installDragRegions } from './drag';
import { I18nProvider } from './i18n';
import { currentWindow } from './window';

/**
 * Mounts a page script's root into `#app` under the text provider once the
 * host has said which window this is. The root replaces any boot placeholder.
 * The page's drag regions move its window from the start, placeholder too.
 */
export async function mountPage(view: (label: string) => ComponentChildren): Promise<void> {
  installDragRegions();
  const label = await currentWindow.whenLabelKnown();
  const app = document.getElementById('app');
  if (!app) return;
  app.replaceChildren();
  render(<I18nProvider>{view(label)}</I18nProvider>, app);
}
