// Whether the keyboard hook sees the user's keys, as the back end tells it
// with the hook status: not in the Linux build, whose hooks are a
// simulation. Pages then name nothing that rests on the hook: the dictation
// chord, the Alt remaps, layout switching, hook health, and a correction
// chord only the hook would match.
import { useEffect, useState } from 'preact/hooks';
import { invokeCommand } from './bridge';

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

/** True until the back end says otherwise; a status that cannot be read changes nothing. `read` is a stable function. */
export function useHookStatusSays(read: (status: unknown) => boolean): boolean {
  const [says, setSays] = useState(true);
  useEffect(() => {
    let mounted = true;
    invokeCommand('get_hook_status').then(
      (status) => {
        if (mounted) setSays(read(status));
      },
      () => undefined,
    );
    return () => {
      mounted = false;
    };
  }, [read]);
  return says;
}

export function useKeyboardHookAvailable(): boolean {
  return useHookStatusSays(hooksAvailableIn);
}

/** The correction chord is the desktop's where it is Alt with one key; others are the hook's. */
export function useCorrectionHotkeyServed(): boolean {
  return useHookStatusSays(correctionHotkeyServedIn);
}
