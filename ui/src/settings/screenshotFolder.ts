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
}

/** The back end's answer, or undefined when it could not be asked. */
export async function checkScreenshotFolder(typed: string): Promise<FolderCheck | undefined> {
  try {
    const answer = await invokeCommand<{ usable?: unknown; example?: unknown }>('check_screenshot_folder', { folder: typed });
    if (answer === null || typeof answer !== 'object' || typeof answer.usable !== 'boolean') return undefined;
    return { usable: answer.usable, example: typeof answer.example === 'string' ? answer.example : '' };
  } catch (error) {
    console.error('checking the screenshot folder failed', errorText(error));
    return undefined;
  }
}
