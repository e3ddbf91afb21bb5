import { render, type ComponentChildren } from 'preact';
import { I18nProvider } from './i18n';
import { currentWindow } from './window';

/**
 * Mounts a page script's root into `#app` under the text provider once the
 * host has said which window this is. The root replaces any boot placeholder.
 */
export async function mountPage(view: (label: string) => ComponentChildren): Promise<void> {
  const label = await currentWindow.whenLabelKnown();
  const app = document.getElementById('app');
  if (!app) return;
  app.replaceChildren();
  render(<I18nProvider>{view(label)}</I18nProvider>, app);
}
