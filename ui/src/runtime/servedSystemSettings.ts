// Which of the system's own settings the program changes for the user here,
// as the back end reports them: the touchpad block switches a Windows device
// and the accessibility-shortcut policy writes Windows' accessibility
// settings, which the Linux build reaches only in its simulated session.
import { useEffect, useState } from 'preact/hooks';
import { invokeCommand } from './bridge';

export type ServedSystemSetting = 'touchpad_block' | 'accessibility_shortcut_policy';

/** Served unless the answer says otherwise: an answer that cannot be read changes nothing. */
export function systemSettingServedIn(answer: unknown, setting: ServedSystemSetting): boolean {
  return !(typeof answer === 'object' && answer !== null && (answer as Record<string, unknown>)[setting] === false);
}

/** The back end's answer, read once; null until it comes. */
export function useServedSystemSettings(): unknown {
  const [answer, setAnswer] = useState<unknown>(null);
  useEffect(() => {
    let mounted = true;
    invokeCommand('get_served_system_settings').then(
      (value) => {
        if (mounted) setAnswer(value);
      },
      () => undefined,
    );
    return () => {
      mounted = false;
    };
  }, []);
  return answer;
}
