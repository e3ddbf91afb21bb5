// The auto-switch workbench: a live trace of the engine while the tab is shown,
// its state, maintenance buttons and a word preview.
import { useEffect, useRef, useState } from 'preact/hooks';
import { Icon } from '../components/Icon';
import { TEXT_TABLES } from '../i18n';
import { errorText, invokeCommand } from '../runtime/bridge';
import { useI18n } from '../runtime/i18n';
import { controlShield } from './blocks';
import { bookOpenIcon, copyIcon, eraserIcon, fileTextIcon, flaskIcon, refreshIcon } from './icons';
import { flagOf, generalSettings } from './record';
import { useSettings } from './settingsStore';
import { TEST_WORDS, appendLog, engineHint, reasonText, stateLines, type AutoswitchDiagnostics } from './testsLog';

const LIVE_REFRESH_INTERVAL = 400;
const ERROR_TAIL_LINES = 30;

interface WordPreview {
  word?: string;
  detected_lang?: string;
  converted?: string;
  converted_lang?: string;
  should_auto_switch?: boolean;
  word_score?: number;
  converted_score?: number;
  reason?: string;
}

/** The system clipboard, or the back end's when the page may not write it. */
async function copyText(text: string): Promise<void> {
  try {
    await navigator.clipboard.writeText(text);
  } catch {
    await invokeCommand('copy_text_to_clipboard', { text });
  }
}

export function TestsTab() {
  const { t } = useI18n();
  const { record } = useSettings();
  const configOn = flagOf(generalSettings(record), 'auto_layout_switch_enabled');
  const [diagnostics, setDiagnostics] = useState<AutoswitchDiagnostics | null>(null);
  const [previewWord, setPreviewWord] = useState(TEST_WORDS[0]);
  const [preview, setPreview] = useState<WordPreview | null>(null);
  const [log, setLog] = useState<string[]>([]);
  const [errorTail, setErrorTail] = useState('');
  const [refreshing, setRefreshing] = useState(false);
  const [recording, setRecording] = useState(false);
  const end = useRef<HTMLDivElement>(null);
  const translate = useRef(t);
  translate.current = t;

  // One session per showing of the tab: answers of an earlier one are dropped.
  const session = useRef(0);
  const afterSeq = useRef(0);
  const inFlight = useRef(false);
  const diagnosticsRef = useRef<AutoswitchDiagnostics | null>(null);

  const append = (lines: unknown[]) => setLog((current) => appendLog(current, lines));
  const errorLine = (error: unknown) => `${translate.current('settings.tests.error')}: ${errorText(error)}`;

  // A round that outlasts the interval is not overlapped: two reads from the
  // same sequence number would add the same lines twice.
  const refresh = async (): Promise<void> => {
    if (inFlight.current) return;
    inFlight.current = true;
    const mine = session.current;
    try {
      const [chunk, snapshot, tail] = await Promise.all([
        invokeCommand<{ lines?: unknown[]; next_after?: number }>('get_autoswitch_live_trace_since', { afterSeq: afterSeq.current }),
        invokeCommand<AutoswitchDiagnostics>('get_autoswitch_diagnostics'),
        invokeCommand<string>('get_autoswitch_error_log_tail', { maxLines: ERROR_TAIL_LINES }),
      ]);
      if (mine !== session.current) return;
      if (typeof chunk?.next_after === 'number') afterSeq.current = chunk.next_after;
      append(Array.isArray(chunk?.lines) ? chunk.lines : []);
      diagnosticsRef.current = snapshot ?? null;
      setDiagnostics(snapshot ?? null);
      setErrorTail(typeof tail === 'string' ? tail : '');
    } catch {
      // Retried at the next tick; the sequence number did not move.
    } finally {
      inFlight.current = false;
    }
  };

  useEffect(() => {
    const mine = ++session.current;
    afterSeq.current = 0;
    setLog([]);
    invokeCommand('set_autoswitch_live_trace', { enabled: true, clear: true }).then(
      () => {
        if (mine !== session.current) return;
        setRecording(true);
        append([translate.current('settings.tests.recordingStarted')]);
        void refresh();
      },
      (error: unknown) => {
        if (mine === session.current) append([errorLine(error)]);
      },
    );
    const timer = setInterval(() => void refresh(), LIVE_REFRESH_INTERVAL);
    return () => {
      session.current += 1;
      clearInterval(timer);
      setRecording(false);
      invokeCommand('set_autoswitch_live_trace', { enabled: false, clear: false }).catch(() => undefined);
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  useEffect(() => {
    end.current?.scrollIntoView?.({ behavior: 'smooth', block: 'end' });
  }, [log]);

  const manualRefresh = () => {
    setRefreshing(true);
    void refresh().finally(() => setRefreshing(false));
  };

  const maintenance = (label: string, command: string, args: Record<string, unknown> = {}) => () => {
    append([label]);
    const mine = session.current;
    invokeCommand(command, args).then(
      () => void refresh(),
      (error: unknown) => {
        if (mine === session.current) append([errorLine(error)]);
      },
    );
  };

  const runPreview = (typed: string) => {
    const word = typed.trim();
    if (word === '') return;
    setPreviewWord(word);
    const mine = session.current;
    invokeCommand<WordPreview>('preview_autoswitch_word', { word }).then(
      (result) => {
        if (mine !== session.current || !result) return;
        setPreview(result);
        append([`${translate.current('settings.tests.preview')}: "${String(result.word ?? word)}" → "${String(result.converted ?? '')}" (${String(result.reason ?? '')})`]);
      },
      (error: unknown) => {
        if (mine === session.current) append([errorLine(error)]);
      },
    );
  };

  const copyAll = () => {
    const mine = session.current;
    invokeCommand<string>('get_autoswitch_diagnostic_bundle')
      .then((bundle) => copyText(typeof bundle === 'string' ? bundle : JSON.stringify(bundle)))
      .then(
        () => {
          if (mine === session.current) append([translate.current('settings.tests.copiedAll')]);
        },
        (error: unknown) => {
          if (mine === session.current) append([errorLine(error)]);
        },
      );
  };

  const hint = engineHint(diagnostics, configOn);
  const debugOn = diagnostics?.debug_log_enabled === true;
  const yn = (on: unknown) => t(on === true ? 'settings.tests.yes' : 'settings.tests.no');
  const panel = 'vn-panel vn-panel-pad flex flex-col gap-2';

  return (
    <div class="flex flex-col gap-3" data-tests-tab>
      <header class="flex items-start justify-between gap-3">
        <div class="min-w-0">
          <h2 class="vn-section-title flex items-center gap-2">
            <Icon icon={flaskIcon} size={16} />
            {t('settings.tests.title')}
            {recording ? (
              <span class="rounded bg-[var(--app-danger)] px-1.5 py-0.5 text-[10px] font-semibold text-white uppercase" data-recording-badge>
                {t('settings.tests.recording')}
              </span>
            ) : null}
          </h2>
          <p class="vn-label-desc">{t('settings.tests.hintLive')}</p>
          <p class="vn-label-desc">{t('settings.tests.hintTextReplace')}</p>
        </div>
        <button type="button" class="vn-btn-secondary shrink-0" disabled={refreshing} onClick={manualRefresh} {...controlShield}>
          <Icon icon={refreshIcon} size={14} class={refreshing ? 'animate-spin' : undefined} />
          <span>{t('settings.tests.refresh')}</span>
        </button>
      </header>
      {hint ? <div class="vn-alert-warning text-xs" data-engine-hint={hint}>{t(hint)}</div> : null}
      {diagnostics?.foreground_is_velutrin ? <div class="vn-alert-warning text-xs">{t('settings.tests.focusVelutrinWarning')}</div> : null}
      {diagnostics?.replacement_active ? <div class="vn-alert-warning text-xs">{t('settings.tests.replacementStuck')}</div> : null}
      <div class="flex flex-wrap gap-2">
        <button type="button" class="vn-btn-primary px-3 py-1.5 text-xs" onClick={copyAll} data-action="copy-all" {...controlShield}>
          <Icon icon={copyIcon} size={14} />
          <span>{t('settings.tests.copyAllLogs')}</span>
        </button>
        <button type="button" class="vn-btn-secondary" onClick={maintenance(t('settings.tests.clearBuffer'), 'clear_autoswitch_typing_buffer')} {...controlShield}>
          <Icon icon={eraserIcon} size={14} />
          <span>{t('settings.tests.clearBuffer')}</span>
        </button>
        <button type="button" class="vn-btn-secondary" onClick={maintenance(t('settings.tests.resetSession'), 'reset_autoswitch_session_state')} {...controlShield}>
          <Icon icon={eraserIcon} size={14} />
          <span>{t('settings.tests.resetSession')}</span>
        </button>
        <button type="button" class="vn-btn-secondary" onClick={maintenance(t('settings.tests.reloadDicts'), 'reload_autoswitch_dictionaries')} {...controlShield}>
          <Icon icon={bookOpenIcon} size={14} />
          <span>{t('settings.tests.reloadDicts')}</span>
        </button>
        <button
          type="button"
          class="vn-btn-secondary"
          data-action="debug-log"
          onClick={maintenance(t(debugOn ? 'settings.tests.debugOff' : 'settings.tests.debugOn'), 'set_autoswitch_debug_logging', {
            enabled: diagnosticsRef.current ? diagnosticsRef.current.debug_log_enabled !== true : true,
          })}
          {...controlShield}
        >
          <Icon icon={fileTextIcon} size={14} />
          <span>{t(debugOn ? 'settings.tests.debugOff' : 'settings.tests.debugOn')}</span>
        </button>
      </div>
      <section class={panel} data-state-panel>
        <h3 class="vn-label">{t('settings.tests.stateTitle')}</h3>
        {diagnostics ? (
          <div class="vn-text flex flex-col gap-0.5 font-mono text-xs break-all">
            {stateLines(diagnostics, configOn, t).map((line, index) => (
              <div key={index}>{line}</div>
            ))}
            <div>
              {t('settings.tests.logPaths')}: <span class="vn-muted">{String(diagnostics.live_trace_path ?? '')}</span>
            </div>
          </div>
        ) : (
          <p class="vn-label-desc">{t('settings.tests.loading')}</p>
        )}
      </section>
      <section class={panel}>
        <h3 class="vn-label">{t('settings.tests.sessionLog')}</h3>
        <div class="vn-text max-h-64 overflow-y-auto rounded border border-[var(--app-border)] bg-[var(--app-surface-elevated)] p-2 font-mono text-[11px] break-all window-no-drag" data-session-log>
          {log.length === 0 ? <div class="vn-muted">{t('settings.tests.logEmpty')}</div> : log.map((line, index) => <div key={index}>{line}</div>)}
          <div ref={end} />
        </div>
        <p class="vn-label-desc">{t('settings.tests.liveHint')}</p>
      </section>
      <section class={panel} data-preview>
        <h3 class="vn-label">{t('settings.tests.previewTitle')}</h3>
        <p class="vn-label-desc">{t('settings.tests.previewHint')}</p>
        <div class="flex flex-wrap gap-1">
          {TEST_WORDS.map((word) => (
            <button key={word} type="button" class="vn-btn-ghost px-3 py-1.5 text-xs font-semibold font-mono" onClick={() => runPreview(word)} {...controlShield}>
              {word}
            </button>
          ))}
        </div>
        <div class="flex gap-2">
          <input
            class="vn-input min-w-0 flex-1 px-3 py-1.5 text-xs"
            value={previewWord}
            placeholder={t('settings.tests.previewPlaceholder')}
            data-preview-word
            onInput={(event) => setPreviewWord((event.currentTarget as HTMLInputElement).value)}
            {...controlShield}
          />
          <button type="button" class="vn-btn-primary px-3 py-1.5 text-xs" onClick={() => runPreview(previewWord)} data-action="preview" {...controlShield}>
            {t('settings.tests.previewRun')}
          </button>
        </div>
        {preview ? (
          <div class="vn-text flex flex-col gap-0.5 font-mono text-xs" data-preview-result>
            <div>
              «{String(preview.word ?? '')}» ({String(preview.detected_lang ?? '')}) → «{String(preview.converted ?? '')}» ({String(preview.converted_lang ?? '')})
            </div>
            <div>
              {t('settings.tests.previewSwitch')}: {yn(preview.should_auto_switch)} · scores {String(preview.word_score ?? 0)}/{String(preview.converted_score ?? 0)}
            </div>
            <div>
              {t('settings.tests.previewReason')}: {reasonText(String(preview.reason ?? ''), t, TEXT_TABLES.en)}
            </div>
          </div>
        ) : null}
      </section>
      {errorTail !== '' ? (
        <section class={panel}>
          <h3 class="vn-label">{t('settings.tests.errorsTitle')}</h3>
          <pre class="vn-text max-h-40 overflow-auto font-mono text-[11px] whitespace-pre-wrap">{errorTail}</pre>
        </section>
      ) : null}
    </div>
  );
}
