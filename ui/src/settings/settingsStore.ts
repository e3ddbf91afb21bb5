// The page's copy of the settings record and the one way to change it.
import { createContext } from 'preact';
import { useCallback, useContext, useMemo, useRef, useState } from 'preact/hooks';
import { errorText, invokeCommand } from '../runtime/bridge';
import type { Translate } from '../runtime/texts';
import { generalSettings, withGeneral, type AppConfig } from './record';

export interface SettingsStore {
  /** The copy to render from. */
  record: AppConfig | null;
  /**
   * The newest copy, also before the page renders again: every change builds
   * on it, so two changes between renders both survive.
   */
  latest: () => AppConfig | null;
  /** Takes a record read from the back end, without saving it. */
  replace: (next: AppConfig) => void;
  /**
   * Shows the new record at once and sends it with the copy it was made
   * from, so the back end changes only what this page changed (the tray or
   * another window may have saved meanwhile); saves are never held back.
   */
  save: (next: AppConfig) => void;
  /** Saves the newest copy with some `general` keys replaced. */
  saveGeneral: (patch: Record<string, unknown>) => void;
  /** Saves the newest copy with one boolean `general` key flipped. */
  toggle: (key: string) => void;
  /**
   * Reads the saved record again (another window or the tray saved one). The
   * answer is dropped when this page saved after asking: that save is newer,
   * and its own change notice brings the next read.
   */
  refresh: () => void;
}

export function useSettingsRecord(t: Translate): SettingsStore {
  const [record, setRecord] = useState<AppConfig | null>(null);
  const recordRef = useRef<AppConfig | null>(null);
  const translate = useRef(t);
  translate.current = t;
  const savesSent = useRef(0);
  // Saves not answered yet, and whether one was refused since the record
  // was last read.
  const savesPending = useRef(0);
  const refusedSinceRead = useRef(false);

  const replace = useCallback((next: AppConfig) => {
    recordRef.current = next;
    setRecord(next);
  }, []);

  const refresh = useCallback(() => {
    const asked = savesSent.current;
    invokeCommand('get_app_config').then(
      (config: unknown) => {
        if (savesSent.current === asked && config !== null && typeof config === 'object' && !Array.isArray(config)) {
          replace(config as AppConfig);
        }
      },
      () => undefined,
    );
  }, [replace]);

  const save = useCallback(
    (next: AppConfig) => {
      const base = recordRef.current;
      replace(next);
      savesSent.current += 1;
      savesPending.current += 1;
      // A refused save leaves the stored record as it was, so no change
      // notice comes: once no save is on its way, the page reads the record
      // again and stops showing the refused change. Reading earlier would
      // take back a newer change still on its way.
      const settled = () => {
        savesPending.current -= 1;
        if (savesPending.current === 0 && refusedSinceRead.current) {
          refusedSinceRead.current = false;
          refresh();
        }
      };
      // The saved record may differ from this copy (a key saved elsewhere):
      // the back end announces every saved change, and the page reads the
      // record again on that notice.
      invokeCommand('set_app_config', base ? { newConfig: next, baseConfig: base } : { newConfig: next }).then(
        settled,
        (error: unknown) => {
          // The record holds the account token: only the error is logged.
          console.error('Failed to apply settings', errorText(error));
          window.alert(translate.current('settings.saveSettingsFailed'));
          refusedSinceRead.current = true;
          settled();
        },
      );
    },
    [replace, refresh],
  );

  const saveGeneral = useCallback(
    (patch: Record<string, unknown>) => {
      const current = recordRef.current;
      if (current) save(withGeneral(current, patch));
    },
    [save],
  );

  const toggle = useCallback(
    (key: string) => {
      const current = recordRef.current;
      if (current) save(withGeneral(current, { [key]: generalSettings(current)[key] !== true }));
    },
    [save],
  );

  const latest = useCallback(() => recordRef.current, []);
  return useMemo(
    () => ({ record, latest, replace, save, saveGeneral, toggle, refresh }),
    [record, latest, replace, save, saveGeneral, toggle, refresh],
  );
}

export const SettingsContext = createContext<SettingsStore | null>(null);

export function useSettings(): SettingsStore {
  const store = useContext(SettingsContext);
  if (!store) throw new Error('useSettings must be used within the settings page');
  return store;
}
