import { errorText, invokeCommand } from '../runtime/bridge';

/**
 * What the back end says of a typed screenshot folder: whether Save could
 * write into it, by Save's own rule on this system (a full path there, or
 * one in the home folder written as in a shell), and the system's example of
 * a full folder path. The page keeps no rule of its own: a drive letter is a
 * full path on Windows and a relative name on Linux.
 */
export interface FolderCheck {
  usable: boolean;
  example: string;
  /** The folder as meant: a pasted path without its quotes or invisible marks. */
  folder?: string;
  /** Why a folder is not usable, and the name at fault. */
  reason?: FolderProblem;
  part?: string;
}

export type FolderProblem = 'not_full' | 'drive_only' | 'parent_step' | 'reserved_name' | 'invalid_character';

const PROBLEM_TEXT_KEYS: Readonly<Record<FolderProblem, string>> = {
  not_full: 'settings.screenshots.folderNotFull',
  drive_only: 'settings.screenshots.folderDriveOnly',
  parent_step: 'settings.screenshots.folderParentStep',
  reserved_name: 'settings.screenshots.folderReservedName',
  invalid_character: 'settings.screenshots.folderInvalidCharacter',
};

/** The text key that tells why a folder was refused; a reason this page does not know reads as "not a full path". */
export const folderRefusalKey = (reason: unknown): string =>
  typeof reason === 'string' && reason in PROBLEM_TEXT_KEYS ? PROBLEM_TEXT_KEYS[reason as FolderProblem] : PROBLEM_TEXT_KEYS.not_full;

/** The back end's answer, or undefined when it could not be asked. */
export async function checkScreenshotFolder(typed: string): Promise<FolderCheck | undefined> {
  try {
    const answer = await invokeCommand<{ usable?: unknown; example?: unknown; folder?: unknown; reason?: unknown; part?: unknown }>(
      'check_screenshot_folder',
      { folder: typed },
    );
    if (answer === null || typeof answer !== 'object' || typeof answer.usable !== 'boolean') return undefined;
    return {
      usable: answer.usable,
      example: typeof answer.example === 'string' ? answer.example : '',
      folder: typeof answer.folder === 'string' ? answer.folder : undefined,
      reason: typeof answer.reason === 'string' ? (answer.reason as FolderProblem) : undefined,
      part: typeof answer.part === 'string' ? answer.part : undefined,
    };
  } catch (error) {
    console.error('checking the screenshot folder failed', errorText(error));
    return undefined;
  }
}
