// What the two rule editors share: a page-lived add-row draft and list
// changes built from the newest copy of the record.
import { useState } from 'preact/hooks';
import { generalSettings, listOf, withGeneral } from './record';
import { useSettings } from './settingsStore';

export interface Draft<T> {
  draft: T;
  setDraft: (update: (draft: T) => T) => void;
  reset: () => void;
}

/** The add row's draft lives with the page, so leaving the tab keeps it. */
export function useDraft<T>(empty: T): Draft<T> {
  const [draft, set] = useState<T>(empty);
  return { draft, setDraft: (update) => set(update), reset: () => set(empty) };
}

/**
 * A rule list of the record and its one way to change: each change is built
 * from the newest copy, so fast edits (a keystroke each) all survive.
 */
export function useRuleList<T extends object>(key: string) {
  const { record, latest, save } = useSettings();
  const rules = listOf<T>(generalSettings(record), key);
  const change = (update: (all: T[]) => T[]) => {
    const current = latest();
    if (current) save(withGeneral(current, { [key]: update(listOf<T>(generalSettings(current), key)) }));
  };
  return { rules, change };
}

export const textOfField = (value: unknown): string => (typeof value === 'string' ? value : '');
