import { useCallback, useEffect, useRef, useState } from 'preact/hooks';
import { CircleCheck } from 'lucide';
import { Icon, icon } from '../components/Icon';
import { downloadIcon, micIcon } from '../components/icons';
import { WindowTitleBar } from '../components/WindowTitleBar';
import { errorText, invokeCommand, listenEvent, ProgressChannel, subscription } from '../runtime/bridge';
import { stopPointerPropagation } from '../runtime/drag';
import { useI18n, useShownTextRetranslation } from '../runtime/i18n';
import { useKeyboardHookAvailable } from '../runtime/keyboardHook';
import { withGeneralKey } from '../runtime/settings';
import { fillPlaceholders } from '../runtime/texts';
import { VoiceInstallNotice } from './VoiceInstallNotice';
import { DEFAULT_VOICE_HOTKEY, voiceHotkeyText } from '../runtime/shortcutTexts';
import {
  formatDownloadProgress,
  mergeDownloadProgress,
  partialDownloadProgress,
  type ModelDownloadProgress,
  type VoiceStatus,
} from '../runtime/downloadProgress';
import { cleanProgress, COMPLETE_PROGRESS } from './voiceProgress';

const circleCheckIcon = icon('circle-check', CircleCheck);
const POLL_MS = 1000;

// Shown as they stand in every page language.
const WORKS_AFTER_DOWNLOAD_PROSE = 'После завершения диктовка заработает.';
const PARTIAL_PROSE = ['Модель скачана не полностью.', 'Можно продолжить загрузку.', WORKS_AFTER_DOWNLOAD_PROSE];
const PASTES_PROSE = 'Речь вставляется в активное поле.';
const CHORD_PROSE = 'Ctrl+Shift: говорить.';
const REQUIRED_PROSE = [PASTES_PROSE, CHORD_PROSE, 'Нужна локальная модель.'];
// The dictation chord is the keyboard hook's: where there is none, nothing
// starts a recording, so the lines that tell how dictation works go.
const PROMISES_DICTATION = new Set([WORKS_AFTER_DOWNLOAD_PROSE, PASTES_PROSE, CHORD_PROSE]);
const withoutPromises = (lines: readonly string[]) => lines.filter((line) => !PROMISES_DICTATION.has(line));

/** The status the page assumes before the back end has said anything. */
function pageStatus(downloading: boolean, extra: Partial<VoiceStatus> = {}): VoiceStatus {
  return {
    model_installed: false,
    partial_download_present: false,
    model_loaded: false,
    model_loading: false,
    voice_enabled: false,
    recording: false,
    transcribing: false,
    downloading,
    error: null,
    ...extra,
  };
}

/** The voice prompt and voice install notice (shared by two page scripts). */
export function VoicePromptView({ label }: { label: string }) {
  return label === 'voice_install_notice' ? <VoiceInstallNotice /> : <VoicePrompt />;
}

function VoicePrompt() {
  const { t, locale } = useI18n();
  const [status, setStatus] = useState<VoiceStatus | null>(null);
  const [progress, setProgressState] = useState<ModelDownloadProgress | null>(null);
  const [requested, setRequested] = useState(false);
  const [progressRunning, setProgressRunning] = useState(false);
  const [startedAt, setStartedAt] = useState<number | null>(null);
  // What lay on disk when the page saw the download start: a resume's
  // speed counts only what arrives after it.
  const [startedBytes, setStartedBytes] = useState(0);
  const [justDownloaded, setJustDownloaded] = useState(false);
  const [downloadError, setDownloadError] = useState<string | null>(null);
  const [blockedMessage, setBlockedMessage] = useState<string | null>(null);
  const [hotkeyText, setHotkeyText] = useState(DEFAULT_VOICE_HOTKEY);
  // The dictation chord is the keyboard hook's: where there is none, no chord is promised.
  const chordServed = useKeyboardHookAvailable();
  const mounted = useRef(true);
  // Reports arrive from several sources between renders; the ref is the
  // merged truth so that each one is weighed against the latest, not a stale render.
  const progressRef = useRef<ModelDownloadProgress | null>(null);
  const startedRef = useRef<number | null>(null);
  const requestedRef = useRef(false);
  // Counts the live reports: a status read sent before the latest one may
  // predate the download that report belongs to.
  const reportsRef = useRef(0);

  const mergeIn = useCallback((incoming: ModelDownloadProgress | null) => {
    const merged = mergeDownloadProgress(progressRef.current, incoming);
    progressRef.current = merged;
    setProgressState(merged);
    return merged;
  }, []);

  const markStarted = (bytes: number) => {
    if (startedRef.current === null) {
      startedRef.current = Date.now();
      setStartedAt(startedRef.current);
      setStartedBytes(bytes);
    }
  };

  /** A live report (event or channel): merged, and it says whether a download runs. */
  const takeReport = useCallback((payload: unknown, fromChannel: boolean) => {
    const incoming = cleanProgress(payload);
    if (!incoming) return;
    reportsRef.current += 1;
    const merged = mergeIn(incoming);
    const running = merged !== null && merged.stage !== 'complete' && merged.percentage < 100;
    setProgressRunning(running);
    if (running) markStarted(incoming.downloaded);
    setStatus((current) =>
      current
        ? { ...current, downloading: running, error: null }
        : pageStatus(
            running,
            fromChannel
              ? {
                  partial_download_present: incoming.downloaded > 0,
                  partial_download_bytes: incoming.downloaded,
                  partial_download_total: incoming.total,
                }
              : {},
          ),
    );
  }, [mergeIn]);

  const readStatus = useCallback(async () => {
    const reportsBefore = reportsRef.current;
    const next = await invokeCommand<VoiceStatus>('get_voice_status');
    if (!mounted.current) return next;
    setStatus(next);
    // A download another window started sends no event when it fails: the
    // status saying nothing runs (and why) is how this page learns it ended.
    if (next?.downloading === false && !requestedRef.current && reportsRef.current === reportsBefore) {
      setProgressRunning(false);
      startedRef.current = null;
      setStartedAt(null);
      setStartedBytes(0);
    }
    const partial = partialDownloadProgress(next);
    if (partial) mergeIn(partial);
    return next;
  }, [mergeIn]);

  const complete = useCallback(() => {
    progressRef.current = COMPLETE_PROGRESS;
    setProgressState(COMPLETE_PROGRESS);
    setProgressRunning(false);
    requestedRef.current = false;
    setRequested(false);
    startedRef.current = null;
    setStartedAt(null);
    setStartedBytes(0);
    setJustDownloaded(true);
    invokeCommand<VoiceStatus>('get_voice_status').then((next) => mounted.current && setStatus(next), () => undefined);
    invokeCommand('get_app_config').then((config) => mounted.current && setHotkeyText(voiceHotkeyText(config)), () => undefined);
  }, []);

  // Subscriptions are made once for the page's life: re-subscribing on every
  // state change could end a registration still in flight and leave a second
  // handler behind.
  useEffect(() => {
    mounted.current = true;
    const stops = [
      subscription(
        listenEvent('voice-hotkey-blocked', ({ payload }) => {
          const message = (payload as { message?: unknown } | null)?.message;
          setBlockedMessage(typeof message === 'string' ? message : null);
        }),
      ),
      subscription(listenEvent('voice-model-download-progress', ({ payload }) => takeReport(payload, false))),
      subscription(listenEvent('voice-model-download-complete', () => complete())),
    ];
    return () => {
      mounted.current = false;
      for (const stop of stops) stop();
    };
  }, [takeReport, complete]);

  const installed = status?.model_installed === true;
  const partial = status?.partial_download_present === true;
  const busy = progressRunning || status?.downloading === true || requested;
  const ready = installed && (justDownloaded || !busy);
  const indeterminate = busy && (!progress || (progress.indeterminate && progress.stage !== 'extracting'));

  // The full read at start and whenever the model appears or a download
  // starts or ends, then a poll until the model is there and idle.
  useEffect(() => {
    let live = true;
    Promise.all([invokeCommand<VoiceStatus>('get_voice_status'), invokeCommand('get_app_config')]).then(
      ([next, config]) => {
        if (!live) return;
        setStatus(next);
        const fromDisk = partialDownloadProgress(next);
        if (fromDisk) mergeIn(fromDisk);
        setHotkeyText(voiceHotkeyText(config));
        if (!next?.model_installed) {
          invokeCommand('probe_parakeet_model_download_progress').then(
            (probe) => live && mergeIn(cleanProgress(probe)),
            () => undefined,
          );
        }
      },
      () => {
        invokeCommand('get_app_config').then((config) => live && setHotkeyText(voiceHotkeyText(config)), () => undefined);
      },
    );
    const timer = installed && !busy ? undefined : setInterval(() => void readStatus().catch(() => undefined), POLL_MS);
    return () => {
      live = false;
      if (timer !== undefined) clearInterval(timer);
    };
  }, [installed, busy, mergeIn, readStatus]);

  useShownTextRetranslation(() => [
    { get: () => downloadError, set: setDownloadError, template: { path: 'voice.downloadFailed', placeholder: 'error' } },
  ]);

  const download = async () => {
    if (requestedRef.current) return;
    requestedRef.current = true;
    setRequested(true);
    setProgressRunning(true);
    startedRef.current = Date.now();
    setStartedAt(startedRef.current);
    setJustDownloaded(false);
    setStartedBytes(mergeIn(partialDownloadProgress(status))?.downloaded ?? 0);
    setDownloadError(null);
    try {
      const config = await invokeCommand('get_app_config');
      await invokeCommand('set_app_config', { newConfig: withGeneralKey(config, 'voice_enabled', false), baseConfig: config });
    } catch {
      // The download goes on: dictation is switched on again after it anyway.
    }
    setStatus((current) => (current ? { ...current, downloading: true, error: null } : pageStatus(true)));
    const channel = new ProgressChannel((payload) => takeReport(payload, true));
    try {
      await invokeCommand('download_parakeet_model', { onProgress: channel });
      complete();
    } catch (error) {
      if (mounted.current) {
        setDownloadError(fillPlaceholders(t('voice.downloadFailed'), { error: errorText(error) }));
        setProgressRunning(false);
        readStatus().catch(() => undefined);
      }
    } finally {
      requestedRef.current = false;
      if (mounted.current) setRequested(false);
    }
  };

  const hide = () => {
    invokeCommand('hide_app_window', { label: 'voice_prompt' }).catch(() => undefined);
  };

  const subtitle = chordServed
    ? fillPlaceholders(t(justDownloaded ? 'voice.readyJustDownloadedHint' : 'voice.subtitleTemplate'), { hotkey: hotkeyText })
    : t(justDownloaded || installed ? 'voice.readyDesc' : 'voice.subtitleNoHook');
  const justDownloadedHint = chordServed ? fillPlaceholders(t('voice.readyJustDownloadedHint'), { hotkey: hotkeyText }) : t('notice.voiceNoHook');
  const prose = partial ? PARTIAL_PROSE : REQUIRED_PROSE;
  const shownProse = chordServed ? prose : withoutPromises(prose);
  // Without the chord an installed model is just that: dictation is not "ready".
  const heroTitle = ready
    ? t(justDownloaded || !chordServed ? 'voice.readyJustDownloadedTitle' : 'voice.readyTitle')
    : t(partial ? 'voice.partialTitle' : 'voice.requiredTitle');
  const readyLine = justDownloaded || !chordServed ? justDownloadedHint : t('voice.readyDesc');
  const cardText =
    progress || busy
      ? formatDownloadProgress(progress, startedAt, Date.now(), t, locale, startedBytes)
      : t(installed ? 'voice.ready' : partial ? 'voice.partialOnDisk' : 'voice.notStarted');
  const fillWidth = indeterminate ? 38 : installed ? 100 : (progress?.percentage ?? 0);
  const ctaLabel = installed
    ? t('voice.alreadyInstalled')
    : requested || busy
      ? t('voice.downloading')
      : partial
        ? t('voice.resumeDownload')
        : t('voice.downloadModel');
  const dialogClass = ['vn-voice-dialog', installed ? '' : 'vn-voice-dialog--no-model', ready ? 'vn-voice-dialog--ready' : '']
    .filter(Boolean)
    .join(' ');
  const shield = { onPointerDownCapture: stopPointerPropagation, onMouseDownCapture: stopPointerPropagation };

  return (
    <div class="vn-page vn-voice-page" data-view="voice_prompt">
      <div class={dialogClass}>
        <WindowTitleBar windowLabel="voice_prompt" showPreferences={false}>
          <span class="vn-icon-badge" style={{ width: '36px', height: '36px' }}>
            <Icon icon={micIcon} size={18} />
          </span>
          <div class="flex min-w-0 flex-col">
            <span class="vn-text truncate text-sm font-semibold">{t('voice.title')}</span>
            <span class="vn-label-desc truncate" title={subtitle} data-role="subtitle">
              {subtitle}
            </span>
          </div>
        </WindowTitleBar>
        <div class="vn-voice-dialog-body">
          <div class="vn-voice-hero">
            <div class="vn-voice-hero-head">
              <span class="vn-voice-hero-icon">
                <Icon icon={installed ? circleCheckIcon : downloadIcon} size={28} />
              </span>
              <h1 class="vn-voice-hero-title vn-text">{heroTitle}</h1>
            </div>
            {ready ? (
              <p class="vn-voice-hero-desc vn-voice-hero-desc--center">
                {readyLine}
              </p>
            ) : (
              <div class="vn-voice-prose" lang="ru">
                {shownProse.map((line) => (
                  <p key={line}>{line}</p>
                ))}
              </div>
            )}
          </div>
          {!ready ? (
            <div class="vn-voice-card">
              <div class="vn-label">{t('voice.downloadStatus')}</div>
              <div class="vn-label-desc" data-role="progress-text">
                {cardText}
              </div>
              <div class="vn-voice-progress-track">
                <div
                  class={indeterminate ? 'vn-voice-progress-fill vn-progress-fill--indeterminate' : 'vn-voice-progress-fill'}
                  style={{ width: `${fillWidth}%` }}
                />
              </div>
            </div>
          ) : null}
          {blockedMessage ? (
            <div class="vn-alert-warning" style={{ whiteSpace: 'pre-line' }} data-role="blocked">
              {blockedMessage}
            </div>
          ) : null}
          {status?.error ? (
            <div class="vn-alert-warning" style={{ whiteSpace: 'pre-line' }} data-role="status-error">
              {String(status.error)}
            </div>
          ) : null}
          {downloadError ? (
            <div class="vn-alert-danger" style={{ whiteSpace: 'pre-line' }} data-role="download-error">
              {downloadError}
            </div>
          ) : null}
        </div>
        <div class={ready ? 'vn-footer-bar vn-voice-dialog-footer vn-voice-dialog-footer--ready' : 'vn-footer-bar vn-voice-dialog-footer'}>
          <button type="button" class={ready ? 'vn-btn-primary min-w-36 px-5 py-2.5 text-sm' : 'vn-btn-ghost px-4 text-sm'} data-action="dismiss" onClick={hide} {...shield}>
            {t(ready ? 'voice.close' : 'voice.notNow')}
          </button>
          {!ready ? (
            <button
              type="button"
              class="vn-btn-primary vn-voice-cta"
              data-action="download"
              disabled={requested || busy || installed}
              onClick={() => void download()}
              {...shield}
            >
              <Icon icon={downloadIcon} size={18} class={busy ? 'animate-bounce' : undefined} />
              {ctaLabel}
            </button>
          ) : null}
        </div>
      </div>
    </div>
  );
}
