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

const SAVE_FAILURE_PREFIX = 'Failed to save screenshot: ';
const FOLDER_NOT_FULL = /^the screenshot folder in Settings, "(.*)", is not a full path;/s;

export function saveFailureOf(errorText: string): SaveFailure {
  const reason = (errorText.startsWith(SAVE_FAILURE_PREFIX) ? errorText.slice(SAVE_FAILURE_PREFIX.length) : errorText).trim();
  const folder = FOLDER_NOT_FULL.exec(reason);
  if (folder) return { key: 'screenshot.editor.saveFolderNotFull', placeholder: 'folder', value: folder[1] };
  if (reason === '') return { key: 'screenshot.editor.saveFailed' };
  return { key: 'screenshot.editor.saveFailedBecause', placeholder: 'reason', value: reason };
}
