// Reading typed values out of the settings record the pages hold as plain JSON.
import { generalSettings, type GeneralSettings } from '../runtime/settings';

export type AppConfig = Record<string, unknown> & { general?: GeneralSettings };

export { generalSettings };

export function flagOf(general: GeneralSettings, key: string): boolean {
  return general[key] === true;
}

export function countOf(general: GeneralSettings, key: string): number {
  const value = general[key];
  return typeof value === 'number' && Number.isFinite(value) && value > 0 ? Math.floor(value) : 0;
}

export function textOf(general: GeneralSettings, key: string): string {
  const value = general[key];
  return typeof value === 'string' ? value : '';
}

/** A list of records stored under a `general` key; anything else reads as empty. */
export function listOf<T extends object>(general: GeneralSettings, key: string): T[] {
  const value = general[key];
  return Array.isArray(value) ? (value.filter((item) => item !== null && typeof item === 'object') as T[]) : [];
}

/** The record with several keys of its `general` part replaced. */
export function withGeneral(config: AppConfig, patch: Record<string, unknown>): AppConfig {
  return { ...config, general: { ...generalSettings(config), ...patch } };
}

/**
 * A fresh id for a rule added now: the prefix and the time, and a counter
 * when that id is already taken (two adds within one millisecond).
 */
export function freshRuleId(prefix: string, nowMs: number, taken: Iterable<string>): string {
  const used = new Set(taken);
  const base = `${prefix}${nowMs}`;
  if (!used.has(base)) return base;
  for (let n = 2; ; n += 1) {
    const candidate = `${base}_${n}`;
    if (!used.has(candidate)) return candidate;
  }
}
