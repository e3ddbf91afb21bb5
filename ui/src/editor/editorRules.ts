// The pure rules of the AI editor page: what the processing commands are
// sent, how a failure is read, and how captured texts reach the input area.

/** Output languages by index: the label key, and the name the AI is sent. */
export const OUTPUT_LANGUAGES = [
  { key: 'editor.outputLanguages.ru', name: 'Русский' },
  { key: 'editor.outputLanguages.en', name: 'English' },
  { key: 'editor.outputLanguages.es', name: 'Español' },
  { key: 'editor.outputLanguages.de', name: 'Deutsch' },
] as const;

/** The name sent for a language index; an index from an older or edited settings file falls back to the first. */
export function languageNameFor(index: number): string {
  return (OUTPUT_LANGUAGES[index] ?? OUTPUT_LANGUAGES[0]).name;
}

/** The quick actions in chip order; actions 4 and 5 run only when already stored. */
export const QUICK_ACTIONS = [
  { action: 0, key: 'editor.quick.fix' },
  { action: 3, key: 'editor.quick.shorten' },
  { action: 2, key: 'editor.quick.translate' },
  { action: 1, key: 'editor.quick.improve' },
  { action: 6, key: 'editor.quick.explain' },
  { action: 7, key: 'editor.quick.simplify' },
] as const;

export const ACTION_COUNT = 8;

/** An index read from the settings record: a whole number below `count`, else 0. */
export function storedIndex(value: unknown, count: number): number {
  return typeof value === 'number' && Number.isInteger(value) && value >= 0 && value < count ? value : 0;
}

/** The action and language index the settings record holds. */
export function selectionOf(config: unknown): { action: number; language: number } {
  const actions = config !== null && typeof config === 'object' ? (config as Record<string, unknown>).actions : undefined;
  const record = actions !== null && typeof actions === 'object' ? (actions as Record<string, unknown>) : {};
  // A language index past the table is kept: the sent name falls back, the stored value is the user's.
  const language = record.language_index;
  return {
    action: storedIndex(record.editor_action_index, ACTION_COUNT),
    language: typeof language === 'number' && Number.isInteger(language) && language >= 0 ? language : 0,
  };
}

/** The record with the editor's two keys replaced and everything else as it was read. */
export function withSelection(config: unknown, action: number, language: number): Record<string, unknown> {
  const record = config !== null && typeof config === 'object' ? (config as Record<string, unknown>) : {};
  const actions = record.actions !== null && typeof record.actions === 'object' ? (record.actions as Record<string, unknown>) : {};
  return { ...record, actions: { ...actions, editor_action_index: action, language_index: language } };
}

const ACCOUNT_PHRASES = ['нужен аккаунт velutrin', 'api token is missing', 'invalid or expired token', 'invalid token'];
const QUOTA_PHRASES = [
  'quota',
  'token limit',
  'monthly token',
  'remaining tokens',
  'balance',
  'insufficient',
  'limit reached',
  'токен',
  'лимит',
  'баланс',
  'недостаточно',
];

export type FailureKind = 'auth' | 'quota' | 'error';

/** What a failure text means for the user; an account problem wins over a quota one. */
export function classifyFailure(text: string): FailureKind {
  const lower = text.toLowerCase();
  if (ACCOUNT_PHRASES.some((phrase) => lower.includes(phrase))) return 'auth';
  if (QUOTA_PHRASES.some((phrase) => lower.includes(phrase))) return 'quota';
  return 'error';
}

/**
 * Why a result did not go into the history: the back end refuses an entry
 * over a history file it cannot read with these words (the file is kept as it
 * was); any other refusal is a failed save, named by the system's text.
 */
export type HistoryProblem = { kind: 'unreadable' } | { kind: 'unsaved'; error: string };
const HISTORY_UNREADABLE_WORDS = 'The editor history cannot be read, so nothing was saved';

export function historyProblemOf(text: string): HistoryProblem {
  return text.startsWith(HISTORY_UNREADABLE_WORDS) ? { kind: 'unreadable' } : { kind: 'unsaved', error: text };
}

/** The system's own words of why the history file cannot be read: the file and its error. */
export function historyDetailOf(text: string): string {
  return text.startsWith(HISTORY_UNREADABLE_WORDS) ? text.slice(HISTORY_UNREADABLE_WORDS.length).replace(/^:\s*/, '').trim() : text.trim();
}

export const STATUS_KEYS = [
  'editor.statusReady',
  'editor.statusProcessing',
  'editor.statusDone',
  'editor.statusError',
  'editor.statusEmpty',
  'editor.statusNothingPaste',
  'editor.statusPasteReady',
  'editor.statusHotkeyLoaded',
  'editor.statusHistoryLoaded',
  'editor.statusAccountRequired',
  'editor.statusAccountConnected',
  'editor.statusClipboardLoaded',
  'editor.statusClipboardFailed',
  'editor.statusTokensLow',
  'editor.statusClipboardNotKept',
  'editor.statusSelectionNotCopied',
  'editor.statusSelectionTooLarge',
  'editor.statusHotkeyHeld',
  'editor.statusTerminalNotCopied',
  'editor.statusNoWindowToCopy',
] as const;

export type StatusKey = (typeof STATUS_KEYS)[number];

/**
 * The back end's text when a copy was not made because the user's clipboard
 * could not be kept to be given back: the clipboard was left as it was.
 */
export const CLIPBOARD_NOT_KEPT = "The clipboard's content could not be kept";

/**
 * The back end's failure texts of the open-in-editor shortcut that call for
 * something other than "select and retry", in the order they are tested.
 */
const HOTKEY_FAILURES: readonly (readonly [string, StatusKey])[] = [
  [CLIPBOARD_NOT_KEPT, 'editor.statusClipboardNotKept'],
  ['the selection is larger than the', 'editor.statusSelectionTooLarge'],
  ['Hotkey release timed out', 'editor.statusHotkeyHeld'],
  // Where no copy can be asked for, retrying never helps: the user copies
  // the text and brings it in from the clipboard.
  ['a terminal is not sent Ctrl+C', 'editor.statusTerminalNotCopied'],
  ['No foreground window', 'editor.statusNoWindowToCopy'],
];

/** What the editor tells when the open-in-editor shortcut failed (its error text). */
export function hotkeyFailureStatus(error: unknown): StatusKey {
  const text = typeof error === 'string' ? error : '';
  return HOTKEY_FAILURES.find(([part]) => text.includes(part))?.[1] ?? 'editor.statusSelectionNotCopied';
}

export const isBlank = (text: string) => text.trim() === '';

export type CaptureSource = 'event' | 'pending';

/**
 * The back end hands one capture over twice: as an event and through the
 * pending store. The second copy, from the other source and soon after, would
 * overwrite an edit made in between, so it is dropped.
 */
export const DUPLICATE_WINDOW_MS = 2000;

/**
 * Decides what happens to a captured text. While a processing call runs, the
 * capture waits (the pending store has already given it up, so dropping it
 * or letting the result overwrite it would lose it) and is applied after the
 * result; a later capture replaces a waiting one, as the user's latest pick.
 */
export class CaptureIntake {
  private last: { source: CaptureSource; text: string; at: number } | null = null;
  private waiting: string | null = null;

  /** The text to show now, or null when it is ignored, a duplicate, or held. */
  offer(source: CaptureSource, text: unknown, now: number, busy: boolean): string | null {
    if (typeof text !== 'string' || isBlank(text)) return null;
    const last = this.last;
    if (last && last.source !== source && last.text === text && now - last.at <= DUPLICATE_WINDOW_MS) {
      this.last = null;
      return null;
    }
    this.last = { source, text, at: now };
    if (busy) {
      this.waiting = text;
      return null;
    }
    return text;
  }

  /** The capture that arrived during processing, handed over once. */
  takeWaiting(): string | null {
    const text = this.waiting;
    this.waiting = null;
    return text;
  }
}

export interface EditorHistoryEntry {
  id: string;
  timestamp: string;
  action_index: number;
  action: string;
  language_index: number;
  language: string;
  text: string;
  preview: string;
}

/** The entries of a history answer that the page can show; anything else is left out. */
export function historyEntriesOf(answer: unknown): EditorHistoryEntry[] | null {
  if (!Array.isArray(answer)) return null;
  return answer.filter(
    (entry): entry is EditorHistoryEntry =>
      entry !== null && typeof entry === 'object' && typeof entry.id === 'string' && typeof entry.text === 'string',
  );
}
