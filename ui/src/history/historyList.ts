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

export function highlightedEntry(filtered: readonly ClipboardEntry[], selectedId: string | null): ClipboardEntry | null {
  return filtered.find((entry) => entry.id === selectedId) ?? filtered[0] ?? null;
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

/** The selection after a reload: kept while its entry is there, else the first. */
export function selectionAfterReload(entries: readonly { id: string }[], selectedId: string | null): string | null {
  if (selectedId !== null && entries.some((entry) => entry.id === selectedId)) return selectedId;
  return entries[0]?.id ?? null;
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
