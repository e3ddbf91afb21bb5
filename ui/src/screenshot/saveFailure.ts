import type { ShownTextEntry, Translate } from '../runtime/texts';
import { fileFailureText } from '../runtime/fileFailure';
import { fillPlaceholders } from '../runtime/texts';

/**
 * What a failed Save tells the user: why it failed, in the page's language
 * where the reason is one the page knows (the save folder of the settings is
 * not a full path), else the back end's own reason after the translated
 * "Save failed".
 */
export type SaveFailure =
  | { key: 'screenshot.editor.saveFolderNotFull'; placeholder: 'folder'; value: string }
  | { key: 'screenshot.editor.saveFailedBecause'; placeholder: 'reason'; value: string }
  | { key: 'screenshot.editor.saveFailed' };

// Every way the back end's save fails begins with these words.
const SAVE_FAILURE_PREFIX = 'Failed to save screenshot: ';
const FOLDER_NOT_FULL = /^the screenshot folder in Settings, "(.*)", is not a full path;/s;

/** Whether a rejection says the saving failed (not the capture before it). */
export function isSaveFailure(errorText: string): boolean {
  return errorText.startsWith(SAVE_FAILURE_PREFIX);
}

export function saveFailureOf(errorText: string): SaveFailure {
  const reason = (isSaveFailure(errorText) ? errorText.slice(SAVE_FAILURE_PREFIX.length) : errorText).trim();
  const folder = FOLDER_NOT_FULL.exec(reason);
  if (folder) return { key: 'screenshot.editor.saveFolderNotFull', placeholder: 'folder', value: folder[1] };
  if (reason === '') return { key: 'screenshot.editor.saveFailed' };
  return { key: 'screenshot.editor.saveFailedBecause', placeholder: 'reason', value: reason };
}

/** The message a page shows for a failed save, in its language. */
export function saveFailureMessage(errorText: string, t: Translate): string {
  const failure = saveFailureOf(errorText);
  return failure.key === 'screenshot.editor.saveFailed'
    ? t(failure.key)
    : fillPlaceholders(t(failure.key), { [failure.placeholder]: fileFailureText(failure.value, t) });
}

/** Keeps a shown save-failure message in the page's language. */
export function saveFailureRetranslation(
  get: () => string | null | undefined,
  set: (value: string) => void,
): ShownTextEntry[] {
  return [
    { get, set, template: { path: 'screenshot.editor.saveFailedBecause', placeholder: 'reason', inner: fileFailureText } },
    { get, set, template: { path: 'screenshot.editor.saveFolderNotFull', placeholder: 'folder' } },
  ];
}
