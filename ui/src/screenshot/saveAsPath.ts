import { invokeCommand } from '../runtime/bridge';

/** A name inside a folder the back end named, joined with that folder's own separator. */
export function pathInFolder(folder: string, name: string): string {
  const base = folder.trim();
  if (base === '') return name;
  const separator = /^[A-Za-z]:/.test(base) || (base.includes('\\') && !base.includes('/')) ? '\\' : '/';
  const trimmed = base.replace(/[\\/]+$/, '');
  return `${trimmed}${separator}${name}`;
}

/** The folder Save writes to: the one the user chose, else the default one. */
export function saveFolderOf(settings: unknown): string {
  if (typeof settings !== 'object' || settings === null) return '';
  const { save_folder: chosen, default_save_folder: fallback } = settings as Record<string, unknown>;
  if (typeof chosen === 'string' && chosen.trim() !== '') return chosen.trim();
  return typeof fallback === 'string' ? fallback : '';
}

/**
 * Where Save as proposes to write: the proposed name in the folder Save
 * writes to, so the dialog opens there. Without the settings the name alone.
 */
export async function saveAsDefaultPath(): Promise<string | undefined> {
  const [name, settings] = await Promise.all([
    invokeCommand('get_default_screenshot_filename'),
    invokeCommand('get_screenshot_settings').catch(() => null),
  ]);
  if (typeof name !== 'string') return undefined;
  return pathInFolder(saveFolderOf(settings), name);
}
