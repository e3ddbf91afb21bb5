import { SUPPORTED_LOCALES } from './locale';

export interface TextTable {
  readonly [name: string]: string | TextTable;
}
export type Translate = (key: string) => string;

const own = (node: object, name: string): boolean => Object.prototype.hasOwnProperty.call(node, name);

/**
 * The text at a dotted key, or undefined. Only own properties are walked, so
 * keys built from back-end codes ("constructor", "__proto__") never reach
 * Object.prototype; a group, or a path that goes on below a text, has no text.
 */
export function lookupText(table: TextTable | undefined, key: string): string | undefined {
  let node: string | TextTable | undefined = table;
  for (const name of key.split('.')) {
    if (node === undefined || typeof node === 'string' || !own(node, name)) return undefined;
    node = node[name];
  }
  return typeof node === 'string' ? node : undefined;
}

/** Current language, then English, then the key itself. */
export function translate(tables: Readonly<Record<string, TextTable>>, locale: string, key: string): string {
  const current = own(tables, locale) ? tables[locale] : undefined;
  return lookupText(current, key) ?? lookupText(tables.en, key) ?? key;
}

/**
 * Fills placeholders ("{name}"), the first occurrence of each. Values are
 * inserted as they are: `$` sequences in a value mean nothing here.
 */
export function fillPlaceholders(text: string, values: Readonly<Record<string, string | number>>): string {
  let result = text;
  for (const [name, value] of Object.entries(values)) {
    const token = `{${name}}`;
    const at = result.indexOf(token);
    if (at < 0) continue;
    result = result.slice(0, at) + String(value) + result.slice(at + token.length);
  }
  return result;
}

export interface KnownTextOptions {
  emptyMatches?: boolean;
}

function matchesKey(tables: Readonly<Record<string, TextTable>>, value: string, key: string): boolean {
  if (value === '') return false;
  return SUPPORTED_LOCALES.some((locale) => lookupText(tables[locale], key) === value);
}

function firstMatchingKey(tables: Readonly<Record<string, TextTable>>, value: string, keys: readonly string[]) {
  return keys.find((key) => matchesKey(tables, value, key));
}

export function translateKnownTextIn(
  tables: Readonly<Record<string, TextTable>>,
  value: string,
  keys: readonly string[],
  t: Translate,
  options: KnownTextOptions = {},
): string {
  if (value === '' && options.emptyMatches) return keys.length > 0 ? t(keys[0]) : value;
  const key = firstMatchingKey(tables, value, keys);
  return key === undefined ? value : t(key);
}

/** The value re-made from the current language's template, or the value. */
export function retranslateTemplateIn(
  tables: Readonly<Record<string, TextTable>>,
  value: string,
  path: string,
  placeholder: string,
  t: Translate,
  inner: (inserted: string, t: Translate) => string = (inserted) => inserted,
): string {
  const token = `{${placeholder}}`;
  for (const locale of SUPPORTED_LOCALES) {
    const template = lookupText(tables[locale], path);
    if (template === undefined) continue;
    const at = template.indexOf(token);
    if (at < 0) continue;
    const prefix = template.slice(0, at);
    const suffix = template.slice(at + token.length);
    if (value.length >= prefix.length + suffix.length && value.startsWith(prefix) && value.endsWith(suffix)) {
      const inserted = value.slice(prefix.length, value.length - suffix.length);
      return fillPlaceholders(t(path), { [placeholder]: inner(inserted, t) });
    }
  }
  return value;
}

export type ShownTextEntry =
  | {
      get: () => string | null | undefined;
      set: (value: string) => void;
      keys: readonly string[];
      emptyMatches?: boolean;
    }
  | {
      get: () => string | null | undefined;
      set: (value: string) => void;
      /** `inner` says the inserted text again in the new language, where it has words of the page's own. */
      template: { path: string; placeholder: string; inner?: (inserted: string, t: Translate) => string };
    };

export function retranslateShownTextsIn(
  tables: Readonly<Record<string, TextTable>>,
  entries: readonly ShownTextEntry[],
  t: Translate,
): void {
  for (const entry of entries) {
    const value = entry.get();
    if ('template' in entry) {
      if (value === null || value === undefined || value === '') continue;
      const next = retranslateTemplateIn(tables, value, entry.template.path, entry.template.placeholder, t, entry.template.inner);
      if (next !== value) entry.set(next);
      continue;
    }
    if (value === null || value === undefined) continue;
    if (entry.emptyMatches) {
      const next = translateKnownTextIn(tables, value, entry.keys, t, { emptyMatches: true });
      if (next !== value) entry.set(next);
      continue;
    }
    const key = firstMatchingKey(tables, value, entry.keys);
    if (key !== undefined) entry.set(t(key));
  }
}
