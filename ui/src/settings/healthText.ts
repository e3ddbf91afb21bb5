// How the hook readings are put into words on the health tab.
import { fillPlaceholders, type Translate } from '../runtime/texts';
import { formatNumberSystem } from '../runtime/format';

export interface SlowHookCallback {
  hook?: string;
  duration_ms?: number;
  foreground_process?: string;
  was_hung?: boolean;
  foreground_title?: string;
}

export interface HookStatus {
  keyboard_installed?: boolean;
  mouse_installed?: boolean;
  keyboard_last_event_ms_ago?: number;
  mouse_last_event_ms_ago?: number;
  keyboard_event_count?: number;
  mouse_event_count?: number;
  keyboard_healthy?: boolean;
  mouse_healthy?: boolean;
  user_idle_ms?: number;
  message?: string;
  last_slow_callback?: SlowHookCallback | null;
  /** False where the hooks do not see the user's keys (the Linux build): no health to show. */
  hooks_available?: boolean;
}

// The back end reports the largest unsigned 64-bit value when it cannot read
// the idle time; a JSON number that large is past exact integers.
const UNKNOWN_FROM = Number.MAX_SAFE_INTEGER;

export function idleText(value: unknown, t: Translate): string {
  if (typeof value !== 'number' || !Number.isFinite(value) || value >= UNKNOWN_FROM) return t('settings.health.idleUnknown');
  const seconds = Math.round(value / 1000);
  if (seconds < 1) return t('settings.health.idleActive');
  if (seconds < 60) return fillPlaceholders(t('settings.health.idleSeconds'), { secs: seconds });
  const minutes = Math.floor(seconds / 60);
  if (minutes < 60) return fillPlaceholders(t('settings.health.idleMinutes'), { mins: minutes, secs: seconds % 60 });
  return fillPlaceholders(t('settings.health.idleHours'), { hours: Math.floor(minutes / 60), mins: minutes % 60 });
}

export function lastEventText(msAgo: unknown, t: Translate): string {
  const ms = typeof msAgo === 'number' && Number.isFinite(msAgo) ? msAgo : 0;
  if (ms < 1500) return t('settings.health.lastJustNow');
  return fillPlaceholders(t('settings.health.lastAgo'), { secs: Math.round(ms / 1000) });
}

/** The count with the system's digit grouping, like the other figures of the system. */
export function eventCountText(count: unknown, t: Translate): string {
  const n = typeof count === 'number' && Number.isFinite(count) ? count : 0;
  return fillPlaceholders(t('settings.health.events'), { count: formatNumberSystem(n) });
}

// What the back end's record holds where no window was in front, or its program is not known.
const NO_FOREGROUND_WINDOW = '(no foreground window)';
const UNKNOWN_PROGRAM = 'unknown';

/** The title of the window in front at the slow callback, or that there was none, in the reader's words. */
export function slowCallbackTitle(slow: SlowHookCallback, t: Translate): string {
  const title = String(slow.foreground_title ?? '');
  return title === NO_FOREGROUND_WINDOW ? t('settings.health.noForegroundWindow') : title;
}

/**
 * The last slow callback in the reader's words: which hook, how long, which
 * program. The line is cut where the program goes, so that it can stand out.
 */
export function slowCallbackLine(slow: SlowHookCallback, t: Translate): { before: string; process: string; after: string } {
  const key = slow.hook === 'mouse' ? 'settings.health.slowMouse' : 'settings.health.slowKeyboard';
  const line = fillPlaceholders(t(key), { ms: String(slow.duration_ms ?? 0) });
  const token = '{process}';
  const at = line.indexOf(token);
  const named = String(slow.foreground_process ?? '');
  const process = named === UNKNOWN_PROGRAM ? t('settings.health.unknownProgram') : named;
  if (at < 0) return { before: `${line} `, process, after: '' };
  return { before: line.slice(0, at), process, after: line.slice(at + token.length) };
}

export type HookState = 'ok' | 'warn' | 'error';

export function hookState(installed: unknown, healthy: unknown): HookState {
  if (installed !== true) return 'error';
  return healthy === true ? 'ok' : 'warn';
}

/** The title bar's reading: a slow callback alone does not make the hooks unhealthy. */
export function headerHealthy(status: HookStatus): boolean {
  return (
    status.keyboard_installed === true &&
    status.mouse_installed === true &&
    status.keyboard_healthy === true &&
    status.mouse_healthy === true
  );
}

export function allHooksOk(status: HookStatus): boolean {
  return headerHealthy(status) && !status.last_slow_callback;
}
