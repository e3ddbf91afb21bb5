// Pure rules of the replacement and dictionary editors.

export interface KeyReplacementRule {
  id: string;
  enabled: boolean;
  device: string;
  source_modifier: string;
  source_key: string;
  target_modifier: string;
  target_key: string;
  description: string;
}

export interface TextReplacementRule {
  id: string;
  enabled: boolean;
  source: string;
  target: string;
  description: string;
}

/** The key names the remap rules offer, in menu order. */
export const KEY_NAMES: readonly string[] = [
  ...'ABCDEFGHIJKLMNOPQRSTUVWXYZ'.split(''),
  'Left',
  'Right',
  'Tab',
  'F4',
  'X1',
  'X2',
  'HWheelLeft',
  'HWheelRight',
];

export const REPLACEMENT_MODIFIERS: readonly string[] = ['Alt', 'Ctrl', 'Win', 'Shift', 'Mouse'];

/** A typed key name in the spelling the hooks look up. */
export function canonicalKeyName(typed: string): string {
  const name = typed.trim();
  if (name === '') return '';
  const lower = name.toLowerCase();
  const known = KEY_NAMES.find((entry) => entry.toLowerCase() === lower);
  if (known) return known;
  return name.length === 1 ? name.toUpperCase() : name;
}

const text = (value: unknown): string => (typeof value === 'string' ? value : '');

/** The rules a search shows; a rule missing a field is searched as empty text. */
export function matchingTextRules<T extends Partial<TextReplacementRule>>(rules: readonly T[], search: string): T[] {
  const query = search.trim().toLowerCase();
  if (query === '') return [...rules];
  return rules.filter((rule) =>
    [text(rule.source), text(rule.target), text(rule.description)].join(' ').toLowerCase().includes(query),
  );
}

export const DICTIONARY_DISPLAY_LIMIT = 250;

/** The words a dictionary column shows: matches in stored order, up to the limit. */
export function shownWords(words: readonly string[], search: string): string[] {
  const query = search.trim().toLowerCase();
  const shown: string[] = [];
  for (const word of words) {
    if (typeof word !== 'string') continue;
    if (query === '' || word.toLowerCase().includes(query)) shown.push(word);
    if (shown.length === DICTIONARY_DISPLAY_LIMIT) break;
  }
  return shown;
}
