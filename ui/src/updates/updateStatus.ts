// The pure rules of the updates panel: when it is busy, how far a download
// is, and which status text a failed action shows.

export interface UpdateStatus {
  state?: string;
  current_version?: string;
  current_build?: number;
  available_version?: string | null;
  downloaded?: number | null;
  total?: number | null;
  checked_at?: number | null;
  remind_after?: number | null;
  install_directory?: string | null;
}

const BUSY_STATES: ReadonlySet<string> = new Set(['checking', 'downloading', 'installing', 'installer_started']);

/** The words a rejected check or install may carry; each has its own text. */
const ACTION_ERROR_CODES: ReadonlySet<string> = new Set([
  'busy',
  'check_failed',
  'download_failed',
  'install_failed',
  'unsafe_location',
]);

export function isUpdateBusy(pending: boolean, status: UpdateStatus | null | undefined): boolean {
  return pending || BUSY_STATES.has(String(status?.state ?? ''));
}

/** Whole percent of the download, or null while the size is unknown (indeterminate bar). */
export function downloadPercent(status: UpdateStatus | null | undefined): number | null {
  const total = Number(status?.total);
  const downloaded = Number(status?.downloaded ?? 0);
  if (!Number.isFinite(total) || total <= 0 || !Number.isFinite(downloaded)) return null;
  return Math.min(100, Math.max(0, Math.round((downloaded / total) * 100)));
}

export function actionErrorCode(error: unknown): string {
  const text = typeof error === 'string' ? error : error instanceof Error ? error.message : String(error);
  return ACTION_ERROR_CODES.has(text) ? text : 'unavailable';
}

export function deferErrorCode(error: unknown): string {
  const text = typeof error === 'string' ? error : error instanceof Error ? error.message : String(error);
  return text === 'busy' ? 'busy' : 'defer_failed';
}

/** The key of the status line: an action's error, a failed poll, else the state. */
export function statusLineKey(errorCode: string | null, pollFailed: boolean, status: UpdateStatus | null | undefined): string {
  if (errorCode) return `updates.${errorCode}`;
  if (pollFailed) return 'updates.unavailable';
  return `updates.${status?.state || 'checking'}`;
}

/** A seconds timestamp worth showing: set, not 0 and finite. */
export function shownTimestamp(seconds: number | null | undefined): number | null {
  return typeof seconds === 'number' && Number.isFinite(seconds) && seconds !== 0 ? seconds : null;
}
