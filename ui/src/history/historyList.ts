// The pure rules of the clipboard history page: search, highlight, keyboard
// moves, the splitter's range and what the image cache may keep.

export interface ClipboardEntry {
  id: string;
  timestamp: string | number;
  kind: 'text' | 'image' | string;
  content?: string | null;
  summary?: string | null;
}

export function filterEntries(entries: readonly ClipboardEntry[], search: string): ClipboardEntry[] {
  if (search === '') return [...entries];
  const needle = search.toLowerCase();
  return entries.filter(
    (entry) => String(entry.summary ?? '').toLowerCase().includes(needle) || String(entry.content ?? '').toLowerCase().includes(needle),
  );
}

/** The entry the user chose while the filter shows it, else the newest shown. */
export function highlightedEntry<T extends { id: string }>(filtered: readonly T[], chosenId: string | null): T | null {
  return filtered.find((entry) => entry.id === chosenId) ?? filtered[0] ?? null;
}

/** The entry a navigation key selects, or null when the key does nothing. */
export function entryAfterKey(filtered: readonly ClipboardEntry[], current: ClipboardEntry | null, key: string): ClipboardEntry | null {
  if (filtered.length === 0) return null;
  const at = current ? Math.max(0, filtered.findIndex((entry) => entry.id === current.id)) : 0;
  switch (key) {
    case 'ArrowDown':
      return filtered[Math.min(filtered.length - 1, at + 1)];
    case 'ArrowUp':
      return filtered[Math.max(0, at - 1)];
    case 'Home':
      return filtered[0];
    case 'End':
      return filtered[filtered.length - 1];
    default:
      return null;
  }
}

/**
 * The user's choice after a reload: kept while its entry is there, else none.
 * With no choice the highlight is the first entry of whatever the list holds
 * then, so it follows the newest copy instead of sticking to an entry the page
 * happened to highlight some copies ago.
 */
export function choiceAfterReload(entries: readonly { id: string }[], chosenId: string | null): string | null {
  return chosenId !== null && entries.some((entry) => entry.id === chosenId) ? chosenId : null;
}

export const LIST_SHARE_MIN = 45;
export const LIST_SHARE_MAX = 82;

export function listShareAt(pointerY: number, bodyTop: number, bodyHeight: number): number {
  if (!(bodyHeight > 0)) return LIST_SHARE_MIN;
  const share = ((pointerY - bodyTop) / bodyHeight) * 100;
  return Math.min(LIST_SHARE_MAX, Math.max(LIST_SHARE_MIN, share));
}

/** Only ids still listed stay cached: images are large and entries come and go. */
export function pruneToIds<V>(cache: ReadonlyMap<string, V>, entries: readonly ClipboardEntry[]): Map<string, V> {
  const live = new Set(entries.map((entry) => entry.id));
  return new Map([...cache].filter(([id]) => live.has(id)));
}
