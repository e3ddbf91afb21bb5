// Whether the keyboard hook sees the user's keys, as the back end tells it
// with the hook status: not in the Linux build, whose hooks are a
// simulation. Pages then name nothing that rests on the hook: the dictation
// chord, the Alt remaps, layout switching, hook health.
import { useEffect, useState } from 'preact/hooks';
import { invokeCommand } from './bridge';

export function hooksAvailableIn(status: unknown): boolean {
  return !(typeof status === 'object' && status !== null && (status as { hooks_available?: unknown }).hooks_available === false);
}

/** True until the back end says otherwise; a status that cannot be read changes nothing. */
export function useKeyboardHookAvailable(): boolean {
  const [available, setAvailable] = useState(true);
  useEffect(() => {
    let mounted = true;
    invokeCommand('get_hook_status').then(
      (status) => {
        if (mounted) setAvailable(hooksAvailableIn(status));
      },
      () => undefined,
    );
    return () => {
      mounted = false;
    };
  }, []);
  return available;
}
