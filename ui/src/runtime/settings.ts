// The pages read and write the whole settings record; these helpers only pick
// out and overlay its `general` part.

export type GeneralSettings = Record<string, unknown> & { ui_language?: unknown; theme?: unknown };

export function generalSettings(config: unknown): GeneralSettings {
  if (config === null || typeof config !== 'object') return {};
  const general = (config as Record<string, unknown>).general;
  return general !== null && typeof general === 'object' ? (general as GeneralSettings) : {};
}

/** The record with one key of its `general` part replaced. */
export function withGeneralKey(config: unknown, key: string, value: unknown): Record<string, unknown> {
  const record = config !== null && typeof config === 'object' ? (config as Record<string, unknown>) : {};
  return { ...record, general: { ...generalSettings(config), [key]: value } };
}
