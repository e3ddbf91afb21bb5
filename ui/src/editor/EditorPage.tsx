import { useEffect, useMemo, useRef, useState } from 'preact/hooks';
import {
  CircleCheck,
  CircleQuestionMark,
  Clipboard,
  ClipboardPaste,
  Earth,
  Languages,
  Scissors,
  Send,
  Smile,
  Sparkles,
  TrendingUp,
} from 'lucide';
import { Icon, icon, type IconDef } from '../components/Icon';
import { SteadyLabel } from '../components/SteadyLabel';
import { WindowTitleBar } from '../components/WindowTitleBar';
import { choiceAfterReload, highlightedEntry } from '../history/historyList';
import { errorText, invokeCommand, listenEvent, subscription } from '../runtime/bridge';
import { startDragOnPointerDown, stopPointerPropagation } from '../runtime/drag';
import { useI18n } from '../runtime/i18n';
import { fillPlaceholders } from '../runtime/texts';
import { fileFailureText } from '../runtime/fileFailure';
import { useEscapeHides } from '../runtime/escapeHides';
import { currentWindow } from '../runtime/window';
import {
  CaptureIntake,
  classifyFailure,
  historyEntriesOf,
  historyDetailOf,
  historyProblemOf,
  hotkeyFailureStatus,
  isBlank,
  languageNameFor,
  OUTPUT_LANGUAGES,
  QUICK_ACTIONS,
  selectionOf,
  withSelection,
  type CaptureSource,
  type EditorHistoryEntry,
  type HistoryProblem,
  type StatusKey,
} from './editorRules';
import { EditorHistoryCard, type EditorHistoryActions } from './EditorHistoryCard';

const CHIP_ICONS: Record<number, IconDef> = {
  0: icon('circle-check', CircleCheck),
  3: icon('scissors', Scissors),
  2: icon('earth', Earth),
  1: icon('trending-up', TrendingUp),
  6: icon('circle-question-mark', CircleQuestionMark),
  7: icon('smile', Smile),
};
const languagesIcon = icon('languages', Languages);
const sparklesIcon = icon('sparkles', Sparkles);
const sendIcon = icon('send', Send);
const pasteIcon = icon('clipboard-paste', ClipboardPaste);
const clipboardIcon = icon('clipboard', Clipboard);

const PENDING_POLL_MS = 300;

type AccountNote = 'auth' | 'quota' | null;

// Controls must never start a window move.
const noDrag = { 'data-no-window-drag': '', onPointerDown: stopPointerPropagation };

/** The AI editor: a text, an output language and a task, rewritten by the AI service. */
export function EditorPage({ windowLabel }: { windowLabel: string }) {
  const { t } = useI18n();
  const [action, setAction] = useState(0);
  const [language, setLanguage] = useState(0);
  const [instruction, setInstruction] = useState('');
  const [status, setStatus] = useState<StatusKey>('editor.statusReady');
  const [note, setNote] = useState<AccountNote>(null);
  const [historyProblem, setHistoryProblem] = useState<HistoryProblem | null>(null);
  // Why the history file cannot be read: the card says so instead of "no entries".
  const [historyUnreadable, setHistoryUnreadable] = useState<string | null>(null);
  const [processing, setProcessing] = useState(false);
  const [loginWaiting, setLoginWaiting] = useState(false);
  const [history, setHistory] = useState<EditorHistoryEntry[]>([]);
  // The entry the user picked; without one the newest result is highlighted.
  const [chosenId, setChosenId] = useState<string | null>(null);
  const [expandedId, setExpandedId] = useState<string | null>(null);
  const inputRef = useRef<HTMLTextAreaElement>(null);
  const mounted = useRef(true);
  // What the asynchronous steps read: the values of the latest render, and
  // the processing flag set at once (a second click may come before a render).
  const latest = useRef({ action, language });
  latest.current = { action, language };
  const busy = useRef(false);
  const intake = useMemo(() => new CaptureIntake(), []);

  const focusInput = () => requestAnimationFrame(() => inputRef.current?.focus());

  // The working text lives in the text box alone: a keystroke is the
  // browser's own work, with no render of the page behind it, and every
  // step reads the text the box shows.
  const workingText = () => inputRef.current?.value ?? '';
  const setText = (next: string) => {
    if (inputRef.current) inputRef.current.value = next;
  };

  const showCapture = (captured: string) => {
    setText(captured);
    setStatus('editor.statusHotkeyLoaded');
    focusInput();
  };

  const offerCapture = (source: CaptureSource, captured: unknown) => {
    const shown = intake.offer(source, captured, Date.now(), busy.current);
    if (shown !== null) showCapture(shown);
  };

  const loadSettings = () =>
    invokeCommand('get_app_config').then(
      (config) => {
        if (!mounted.current) return;
        const selection = selectionOf(config);
        setAction(selection.action);
        setLanguage(selection.language);
      },
      (error: unknown) => console.error('reading the editor settings failed', error),
    );

  const reloadHistory = () => {
    invokeCommand<unknown>('get_editor_history_problem').then(
      (problem) => {
        if (mounted.current) setHistoryUnreadable(typeof problem === 'string' && problem !== '' ? historyDetailOf(problem) : null);
      },
      () => undefined,
    );
    return invokeCommand('get_editor_history').then(
      (answer) => {
        const list = historyEntriesOf(answer);
        if (!mounted.current || list === null) return;
        setHistory(list);
        setChosenId((current) => choiceAfterReload(list, current));
        setExpandedId((current) => (current !== null && list.some((entry) => entry.id === current) ? current : null));
      },
      (error: unknown) => console.error('reading the editor history failed', error),
    );
  };

  const showHotkeyFailure = (error: unknown) => {
    if (mounted.current) setStatus(hotkeyFailureStatus(error));
  };

  // The shortcut leaves its text, or why none came, for a window that was
  // not listening when it ended (still loading, or just brought up); the
  // text first, so a failure after it is the last word.
  const queryPending = () =>
    invokeCommand('take_pending_editor_text')
      .then(
        (pending) => {
          if (mounted.current) offerCapture('pending', pending);
        },
        (error: unknown) => console.error('taking the pending editor text failed', error),
      )
      .then(() => invokeCommand<unknown>('take_pending_editor_failure'))
      .then(
        (failure) => {
          if (typeof failure === 'string') showHotkeyFailure(failure);
        },
        (error: unknown) => console.error('taking the pending editor failure failed', error),
      );

  useEffect(() => {
    mounted.current = true;
    void loadSettings();
    void reloadHistory();
    void queryPending();
    const timer = setInterval(() => void queryPending(), PENDING_POLL_MS);
    const stops = [
      subscription(listenEvent('editor-history-refresh', () => void reloadHistory())),
      subscription(listenEvent('editor-open-text', ({ payload }) => offerCapture('event', payload))),
      // The shortcut that opens a selection here failed: say why, in place
      // of the text it would have brought. The copy kept for a page that was
      // not listening is taken too, or a later poll would tell it again over
      // whatever the user did meanwhile.
      subscription(
        listenEvent('hotkey-alt-y-error', ({ payload }) => {
          showHotkeyFailure(payload);
          invokeCommand('take_pending_editor_failure').catch(() => undefined);
        }),
      ),
      subscription(
        listenEvent('velutrin-account-updated', () => {
          void loadSettings();
          setNote(null);
          setStatus('editor.statusAccountConnected');
        }),
      ),
      subscription(
        currentWindow.onFocusChanged((focused) => {
          if (focused) void queryPending();
        }),
      ),
    ];
    return () => {
      mounted.current = false;
      clearInterval(timer);
      for (const stop of stops) stop();
    };
    // The handlers read only refs and stable setters.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  useEscapeHides(windowLabel, () => void currentWindow.hide().catch(() => undefined));

  /** Writes the current action and language into a freshly read settings record. */
  const storeSelection = async (nextAction: number, nextLanguage: number) => {
    const config = await invokeCommand('get_app_config');
    await invokeCommand('set_app_config', { newConfig: withSelection(config, nextAction, nextLanguage), baseConfig: config });
  };

  /**
   * After a result is shown: its action is remembered and the result goes
   * into the history. Neither undoes the processing, which is done: a failure
   * here is told as what it is, beside the result.
   */
  const keepResult = async (runAction: number, runLanguage: number, result: string) => {
    try {
      await storeSelection(runAction, runLanguage);
    } catch (error) {
      console.error('storing the editor action failed', errorText(error));
    }
    try {
      await invokeCommand('append_editor_history', { actionIndex: runAction, languageIndex: runLanguage, text: result.trim() });
    } catch (error) {
      console.error('adding the result to the history failed', errorText(error));
      if (mounted.current) setHistoryProblem(historyProblemOf(errorText(error)));
    }
    // Also after a refusal: the card then says why it lists nothing.
    void reloadHistory();
  };

  const process = async (runAction: number, runInstruction: string) => {
    if (busy.current) return;
    const source = workingText();
    if (isBlank(source)) {
      setStatus('editor.statusEmpty');
      return;
    }
    busy.current = true;
    setProcessing(true);
    setNote(null);
    setHistoryProblem(null);
    setStatus('editor.statusProcessing');
    const runLanguage = latest.current.language;
    const name = languageNameFor(runLanguage);
    const trimmedInstruction = runInstruction.trim();
    try {
      const result =
        trimmedInstruction !== ''
          ? await invokeCommand('process_editor_custom_text', { language: name, text: source, instruction: trimmedInstruction })
          : await invokeCommand('process_editor_text', { actionIndex: runAction, language: name, text: source });
      if (typeof result !== 'string') throw new Error('the AI service answered without a text');
      if (!mounted.current) return;
      setText(result);
      setStatus('editor.statusDone');
      await keepResult(runAction, runLanguage, result);
    } catch (error) {
      const kind = classifyFailure(errorText(error));
      if (kind === 'auth') {
        setNote('auth');
        setStatus('editor.statusAccountRequired');
      } else if (kind === 'quota') {
        setNote('quota');
        setStatus('editor.statusTokensLow');
      } else {
        setStatus('editor.statusError');
      }
    } finally {
      busy.current = false;
      setProcessing(false);
      const waiting = intake.takeWaiting();
      if (waiting !== null && mounted.current) showCapture(waiting);
    }
  };

  const chooseChip = async (chipAction: number) => {
    if (busy.current) return;
    setAction(chipAction);
    setInstruction('');
    try {
      await storeSelection(chipAction, latest.current.language);
    } catch (error) {
      console.error('storing the editor action failed', error);
      return;
    }
    await process(chipAction, '');
  };

  const chooseLanguage = (index: number) => {
    setLanguage(index);
    storeSelection(latest.current.action, index).catch((error: unknown) => console.error('storing the output language failed', error));
  };

  const signIn = async () => {
    setLoginWaiting(true);
    try {
      await invokeCommand('login_with_velutrin_site');
      void loadSettings();
      setNote(null);
      setStatus('editor.statusAccountConnected');
    } catch (error) {
      setNote(classifyFailure(errorText(error)) === 'quota' ? 'quota' : 'auth');
      setStatus('editor.statusAccountRequired');
    } finally {
      setLoginWaiting(false);
    }
  };

  const openAccount = () => {
    invokeCommand('open_settings_account').catch((error: unknown) => {
      console.error('opening the account settings failed', error);
      invokeCommand('open_app_window', { label: 'settings' }).catch(() => undefined);
    });
  };

  const pasteBack = async () => {
    const trimmed = workingText().trim();
    if (trimmed === '') {
      setStatus('editor.statusNothingPaste');
      return;
    }
    try {
      await invokeCommand('copy_text_to_clipboard', { text: trimmed });
      await invokeCommand('hide_app_window', { label: windowLabel });
    } catch {
      return;
    }
    setStatus('editor.statusPasteReady');
  };

  const fromClipboard = async () => {
    let clipboardText: string;
    try {
      clipboardText = await navigator.clipboard.readText();
    } catch {
      setStatus('editor.statusClipboardFailed');
      return;
    }
    if (busy.current || isBlank(clipboardText)) return;
    setText(clipboardText);
    setStatus('editor.statusClipboardLoaded');
    inputRef.current?.focus();
  };

  const loadEntry = async (entry: EditorHistoryEntry) => {
    if (busy.current) return;
    const entryAction = entry.action_index;
    const entryLanguage = entry.language_index;
    setText(entry.text);
    setAction(entryAction);
    setLanguage(entryLanguage);
    setChosenId(entry.id);
    try {
      await storeSelection(entryAction, entryLanguage);
    } catch (error) {
      console.error('storing the loaded entry\u2019s action failed', error);
      return;
    }
    setStatus('editor.statusHistoryLoaded');
    inputRef.current?.focus();
  };

  const highlightedId = highlightedEntry(history, chosenId)?.id ?? null;
  // The card's handlers keep one identity, so the card element below is kept
  // between renders that do not change what it shows.
  const historyHandlers = useRef({ loadEntry });
  historyHandlers.current = { loadEntry };
  const historyActions = useMemo<EditorHistoryActions>(
    () => ({
      highlight: (id) => setChosenId(id),
      load: (entry) => void historyHandlers.current.loadEntry(entry),
      toggleExpanded: (id) => setExpandedId((open) => (id === null || open === id ? null : id)),
    }),
    [],
  );
  const historyCard = useMemo(
    () => (
      <EditorHistoryCard t={t} history={history} highlightedId={highlightedId} expandedId={expandedId} unreadable={historyUnreadable} actions={historyActions} />
    ),
    [t, history, highlightedId, expandedId, historyUnreadable, historyActions],
  );
  const instructionBlank = isBlank(instruction);

  return (
    <div class="vn-editor-page flex h-full flex-col" data-view="editor" onPointerDownCapture={startDragOnPointerDown}>
      <div class="vn-editor-shell">
        <WindowTitleBar windowLabel={windowLabel}>
          <div class="flex min-w-0 flex-col">
            <span class="vn-editor-kicker">Velutrin</span>
            <h1 class="truncate">{t('editor.title')}</h1>
          </div>
        </WindowTitleBar>
        <div class="vn-editor-layout">
          <div class="vn-editor-workspace">
            <section class="vn-editor-left-card">
              <h2 class="vn-step-title">
                <span class="vn-step-number">1</span>
                {t('editor.inputTitle')}
              </h2>
              <textarea
                ref={inputRef}
                class="vn-editor-big-textarea"
                placeholder={t('editor.placeholder')}
                spellcheck={false}
                // The running call's result replaces the text: edits meanwhile would be lost.
                readOnly={processing}
                {...noDrag}
              />
              <div class="vn-editor-input-actions">
                <button type="button" class="vn-editor-utility-btn" onClick={() => void pasteBack()} {...noDrag}>
                  <Icon icon={pasteIcon} size={14} />
                  {t('editor.inputFocus')}
                </button>
                <button type="button" class="vn-editor-utility-btn" disabled={processing} onClick={() => void fromClipboard()} {...noDrag}>
                  <Icon icon={clipboardIcon} size={14} />
                  {t('editor.fromClipboard')}
                </button>
                <div class="vn-editor-input-actions__status">
                  <span class="vn-badge vn-editor-status" role="status" title={t(status)}>
                    {t(status)}
                  </span>
                  {note ? (
                    <div class="vn-alert-warning vn-editor-account-note" data-note={note}>
                      <strong class="block text-xs">{t(note === 'quota' ? 'editor.tokensLowTitle' : 'editor.accountRequiredTitle')}</strong>
                      <p class="vn-editor-account-note__body text-xs">
                        {t(note === 'quota' ? 'editor.tokensLowBody' : 'editor.accountRequiredBody')}
                      </p>
                      <div class="vn-editor-account-note__actions">
                        {note === 'auth' ? (
                          <button
                            type="button"
                            class="vn-btn vn-btn-primary"
                            data-role="sign-in"
                            title={t(loginWaiting ? 'editor.accountLoginWaiting' : 'editor.accountLoginAuto')}
                            disabled={loginWaiting}
                            onClick={() => void signIn()}
                            {...noDrag}
                          >
                            <SteadyLabel
                              shown={t(loginWaiting ? 'editor.accountLoginWaiting' : 'editor.accountLoginAuto')}
                              other={t(loginWaiting ? 'editor.accountLoginAuto' : 'editor.accountLoginWaiting')}
                            />
                          </button>
                        ) : null}
                        <button
                          type="button"
                          class="vn-btn vn-btn-primary"
                          data-role="open-account"
                          title={t('editor.openAccountSettings')}
                          onClick={openAccount}
                          {...noDrag}
                        >
                          {t('editor.openAccountSettings')}
                        </button>
                      </div>
                    </div>
                  ) : null}
                  {historyProblem ? (
                    <div class="vn-alert-warning vn-editor-account-note" data-note={`history-${historyProblem.kind}`}>
                      <strong class="block text-xs">{t('editor.historyNotSavedTitle')}</strong>
                      <p class="vn-editor-account-note__body text-xs [overflow-wrap:anywhere]">
                        {historyProblem.kind === 'unreadable'
                          ? t('editor.historyUnreadableBody')
                          : fillPlaceholders(t('editor.historyNotSavedBody'), { error: fileFailureText(historyProblem.error, t) })}
                      </p>
                    </div>
                  ) : null}
                </div>
              </div>
            </section>
            <aside class="vn-editor-side">
              <section class="vn-editor-side-card">
                <label class="vn-section-title mb-1.5 flex items-center gap-1.5">
                  <Icon icon={languagesIcon} size={13} />
                  {t('editor.language')}
                </label>
                <select
                  class="vn-select vn-editor-select w-full"
                  value={String(language)}
                  onChange={(event) => chooseLanguage(Number((event.currentTarget as HTMLSelectElement).value))}
                  {...noDrag}
                >
                  {OUTPUT_LANGUAGES.map((option, index) => (
                    <option key={option.name} value={String(index)}>
                      {t(option.key)}
                    </option>
                  ))}
                </select>
              </section>
              <section class="vn-editor-side-card vn-editor-task-card">
                <h2 class="vn-editor-task-title">
                  <Icon icon={sparklesIcon} size={15} />
                  {t('editor.taskTitle')}
                </h2>
                <p class="vn-editor-task-hint">{t('editor.taskHint')}</p>
                <textarea
                  class="vn-editor-instruction"
                  placeholder={t('editor.instructionPlaceholder')}
                  value={instruction}
                  onInput={(event) => setInstruction((event.currentTarget as HTMLTextAreaElement).value)}
                  {...noDrag}
                />
                <div class="vn-editor-quick-grid">
                  {QUICK_ACTIONS.map((chip) => (
                    <button
                      key={chip.action}
                      type="button"
                      class={chip.action === action && instructionBlank ? 'vn-editor-chip vn-editor-chip--active' : 'vn-editor-chip'}
                      data-action={chip.action}
                      disabled={processing}
                      onClick={() => void chooseChip(chip.action)}
                      {...noDrag}
                    >
                      <Icon icon={CHIP_ICONS[chip.action]} size={13} />
                      <span class="truncate">{t(chip.key)}</span>
                    </button>
                  ))}
                </div>
                <button
                  type="button"
                  class="vn-editor-process-btn"
                  disabled={processing}
                  onClick={() => void process(latest.current.action, instruction)}
                  {...noDrag}
                >
                  <Icon icon={sendIcon} size={15} />
                  {t(processing ? 'editor.statusProcessing' : 'editor.process')}
                </button>
              </section>
            </aside>
          </div>
          {historyCard}
        </div>
      </div>
    </div>
  );
}
