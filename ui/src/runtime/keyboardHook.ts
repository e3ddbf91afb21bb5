// Whether the keyboard hook sees the user's keys, as the back end tells it
// with the hook status: not in the Linux build, whose hooks are a
// simulation. Pages then name nothing that rests on the hook: the dictation
// chord, the Alt remaps, layout switching, hook health, and a correction
// chord only the hook would match.
import { useEffect, useState } from 'preact/hooks';
import { invokeCommand, listenEvent, subscription } from './bridge';

function saysNo(status: unknown, field: string): boolean {
  return typeof status === 'object' && status !== null && (status as Record<string, unknown>)[field] === false;
}

export function hooksAvailableIn(status: unknown): boolean {
  return !saysNo(status, 'hooks_available');
}

/** Whether the user's text-correction chord is served, as the back end judges it. */
export function correctionHotkeyServedIn(status: unknown): boolean {
  return !saysNo(status, 'correction_hotkey_served');
}

/** True until the back end says otherwise; a status that cannot be read changes nothing. Kept current while the page lives. */
export function useHookStatusSays(read: (status: unknown) => boolean): boolean {
  return read(useHookStatus());
}

/** The hook status, kept current while the page lives; undefined until it is read. */
export const useHookStatus = (): unknown => useLiveRead('get_hook_status', HOOK_STATUS_EVENTS);

const HOOK_STATUS_EVENTS = ['hook-status'] as const;

export function useKeyboardHookAvailable(): boolean {
  return useHookStatusSays(hooksAvailableIn);
}

/** The correction chord is the desktop's where it is Alt with one key; others are the hook's. */
export function useCorrectionHotkeyServed(): boolean {
  return useHookStatusSays(correctionHotkeyServedIn);
}

/**
 * A back end read kept current for a window that is hidden and shown again,
 * never reloaded: read at the start, again each time the window gains the
 * focus, and on each of `events` (the hook status and the settings record
 * each have one). Undefined until the first answer; a failed read keeps what
 * was read before.
 */
export function useLiveRead(command: string, events: readonly string[]): unknown {
  const [value, setValue] = useState<unknown>(undefined);
  const key = events.join(' ');
  useEffect(() => {
    let mounted = true;
    // Answers may come back out of order: only the latest question's counts.
    let asked = 0;
    const read = () => {
      const question = ++asked;
      invokeCommand(command).then(
        (answer) => {
          if (mounted && question === asked) setValue(answer);
        },
        () => undefined,
      );
    };
    read();
    window.addEventListener('focus', read);
    const stops = key.split(' ').filter((name) => name !== '').map((name) => subscription(listenEvent(name, read)));
    return () => {
      mounted = false;
      window.removeEventListener('focus', read);
      for (const stop of stops) stop();
    };
  }, [command, key]);
  return value;
}
