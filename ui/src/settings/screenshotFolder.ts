/**
 * Whether a typed screenshot folder names a place Save can write to without
 * guessing: empty (the default folder), a full path (/..., C:\..., C:/...,
 * \\server\share) or one in the home folder written as in a shell (~, ~/...,
 * ~\...). A relative path would be taken from wherever the program happens
 * to run, so the field refuses it instead of storing it.
 */
export function isUsableScreenshotFolder(typed: string): boolean {
  const folder = typed.trim();
  if (folder === '') return true;
  return /^~(?:$|[\\/])/.test(folder) || folder.startsWith('/') || /^[A-Za-z]:[\\/]/.test(folder) || /^\\\\[^\\]/.test(folder);
}
