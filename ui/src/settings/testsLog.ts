// The auto-switch workbench's pure parts: its log and the words it shows.
import type { Translate } from '../runtime/texts';
import { lookupText } from '../runtime/texts';

export const MAX_LOG_LINES = 800;
export const TEST_WORDS: readonly string[] = ['ghbdtn', 'привет', 'fynbdbhec', 'руддщ', 'hello'];

export function appendLog(log: readonly string[], lines: readonly unknown[]): string[] {
  const added = lines.filter((line): line is string => typeof line === 'string');
  if (added.length === 0) return log as string[];
  const next = [...log, ...added];
  return next.length > MAX_LOG_LINES ? next.slice(next.length - MAX_LOG_LINES) : next;
}

export interface AutoswitchDiagnostics {
  enabled?: boolean;
  hook_auto_layout_enabled?: boolean;
  replacement_active?: boolean;
  dictionary_prompt_active?: boolean;
  shift_action_pending?: boolean;
  suppressed_auto_switch_active?: boolean;
  word_buffer?: string;
  pending_delimiter_vk?: number;
  pending_delimiter_text?: string;
  deferred_key_count?: number;
  foreground_lang?: string;
  foreground_title?: string;
  foreground_process?: string;
  foreground_is_velutrin?: boolean;
  debug_log_enabled?: boolean;
  live_trace_path?: string;
  last_commit?: { text?: string; alt?: string; lang?: string; age_ms?: number } | null;
}

/** The first engine hint that applies, as a text key, or null. */
export function engineHint(diagnostics: AutoswitchDiagnostics | null, configOn: boolean): string | null {
  if (!diagnostics) return null;
  if (configOn && diagnostics.hook_auto_layout_enabled === false) return 'settings.tests.hintConfigHookMismatch';
  if (!configOn && diagnostics.enabled === true) return 'settings.tests.hintEnabledStale';
  if (diagnostics.replacement_active === true) return 'settings.tests.hintReplacementActive';
  if (diagnostics.suppressed_auto_switch_active === true) return 'settings.tests.hintSuppressed';
  return null;
}

/** A reason's text, or the reason as sent when this build has no text for it. */
export function reasonText(reason: string, t: Translate, english: Parameters<typeof lookupText>[0]): string {
  const key = `settings.tests.reason.${reason}`;
  return lookupText(english, key) === undefined ? reason : t(key);
}

export function stateLines(d: AutoswitchDiagnostics, configOn: boolean, t: Translate): string[] {
  const yn = (on: unknown) => t(on === true ? 'settings.tests.yes' : 'settings.tests.no');
  const text = (value: unknown) => (typeof value === 'string' ? value : '');
  const lines = [
    `${t('settings.tests.configEnabled')}: ${yn(configOn)} · ${t('settings.tests.moduleEnabled')}: ${yn(d.enabled)} · ${t('settings.tests.hookEnabled')}: ${yn(d.hook_auto_layout_enabled)}`,
    `${t('settings.tests.buffer')}: «${text(d.word_buffer) || '∅'}» · ${t('settings.tests.fgLang')}: ${text(d.foreground_lang)}`,
    `${t('settings.tests.fgWindow')}: ${text(d.foreground_title) || '—'} · ${text(d.foreground_process) || '—'}`,
    `${t('settings.tests.pending')}: vk=${String(d.pending_delimiter_vk ?? 0)} text=${text(d.pending_delimiter_text) || '∅'} · deferred=${String(d.deferred_key_count ?? 0)}`,
    `${t('settings.tests.flags')}: replacement=${yn(d.replacement_active)} · prompt=${yn(d.dictionary_prompt_active)} · shift=${yn(d.shift_action_pending)} · suppressed=${yn(d.suppressed_auto_switch_active)}`,
  ];
  const commit = d.last_commit;
  if (commit) {
    lines.push(`${t('settings.tests.lastCommit')}: «${text(commit.text)}» → «${text(commit.alt)}» (${text(commit.lang)}) ${String(commit.age_ms ?? 0)} ms`);
  }
  return lines;
}
