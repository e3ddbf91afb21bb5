import { invokeCommand } from '../runtime/bridge';

/**
 * Where Save as proposes to write: the back end's proposal, the default name
 * in the folder Save writes to, so the dialog opens in that folder. The page
 * never needs the screenshot settings for it.
 */
export async function saveAsDefaultPath(): Promise<string | undefined> {
  const proposal = await invokeCommand('get_default_screenshot_filename');
  return typeof proposal === 'string' ? proposal : undefined;
}
