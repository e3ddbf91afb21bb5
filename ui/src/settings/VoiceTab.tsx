// The voice tab: dictation switches, its hold-to-talk hotkey and the speech model.
import { useEffect, useRef, useState } from 'preact/hooks';
import { Icon } from '../components/Icon';
import { downloadIcon, micIcon } from '../components/icons';
import { ProgressChannel, errorText, invokeCommand } from '../runtime/bridge';
import {
  formatDownloadProgress,
  mergeDownloadProgress,
  partialDownloadProgress,
  type ModelDownloadProgress,
  type VoiceStatus,
} from '../runtime/downloadProgress';
import { formatHotkey } from '../runtime/hotkeys';
import { useI18n } from '../runtime/i18n';
import { fillPlaceholders, type Translate } from '../runtime/texts';
import { SettingSwitch, SettingsSection, SwitchRow, controlShield } from './blocks';
import { HotkeyRow } from './HotkeyFields';
import { storedHotkey } from './hotkeySlots';
import { flagOf, generalSettings, type AppConfig } from './record';
import { useSettings, type SettingsStore } from './settingsStore';

const STATUS_EVERY_MS = 1000;

const isObject = (value: unknown): value is Record<string, unknown> => value !== null && typeof value === 'object' && !Array.isArray(value);

function defaultStatus(record: AppConfig | null, fields: Partial<VoiceStatus>): VoiceStatus {
  return {
    model_installed: false,
    partial_download_present: false,
    model_loaded: false,
    model_loading: false,
    recording: false,
    transcribing: false,
    voice_enabled: flagOf(generalSettings(record), 'voice_enabled'),
    downloading: false,
    error: null,
    ...fields,
  };
}

const voiceHotkeyText = (record: AppConfig | null) => formatHotkey(storedHotkey(generalSettings(record), 'voice'), 'Ctrl+Shift');

export interface VoiceModelState {
  status: VoiceStatus | null;
  progress: ModelDownloadProgress | null;
  downloading: boolean;
  // When the page saw the download start, and what lay on disk then: a
  // resume's speed counts only what arrives after it.
  downloadStart: { atMs: number; bytes: number } | null;
  // The back end's reason why this page's last download failed; the panel
  // tells it in the page's language until the next download starts.
  downloadFailure: string | null;
  // Whether the dictation chord is served: it is the keyboard hook's, and
  // where there is none (the Linux build) no chord is named.
  chordServed: boolean;
  readStatus: (mergePartial: boolean) => Promise<VoiceStatus | null>;
  probe: () => void;
  download: () => void;
  onProgressEvent: (payload: unknown) => void;
  onCompleteEvent: () => void;
}

/**
 * The speech model's state lives with the page: downloads outlast a visit of the tab.
 * `chordServed`: whether the hook status the page reads lets the dictation chord work.
 */
export function useVoiceModel(store: SettingsStore, t: Translate, chordServed: boolean): VoiceModelState {
  const [status, setStatus] = useState<VoiceStatus | null>(null);
  const [progress, setProgress] = useState<ModelDownloadProgress | null>(null);
  const [downloading, setDownloading] = useState(false);
  const [downloadStart, setDownloadStart] = useState<VoiceModelState['downloadStart']>(null);
  const [downloadFailure, setDownloadFailure] = useState<string | null>(null);
  const statusRef = useRef<VoiceStatus | null>(null);
  // Whether this page's own download runs, and a count of the live reports:
  // a status read sent before the latest report may predate its download.
  const ownDownload = useRef(false);
  const reports = useRef(0);
  const translate = useRef(t);
  translate.current = t;
  // Read when a download ends, after renders the ops do not see.
  const chordServedNow = useRef(chordServed);
  chordServedNow.current = chordServed;

  const putStatus = (next: VoiceStatus | null) => {
    statusRef.current = next;
    setStatus(next);
  };
  const startClock = (bytes: number) => setDownloadStart((start) => start ?? { atMs: Date.now(), bytes });
  const percentOf = (p: ModelDownloadProgress) => (typeof p.percentage === 'number' ? p.percentage : 0);

  const ops = useRef({
    readStatus(mergePartial: boolean): Promise<VoiceStatus | null> {
      const reportsBefore = reports.current;
      return invokeCommand<VoiceStatus>('get_voice_status').then(
        (value) => {
          if (!isObject(value)) return null;
          putStatus(value);
          // A download another window started sends no event when it fails:
          // the status saying nothing runs (and why) is how this page learns it ended.
          if (value.downloading === false && !ownDownload.current && reports.current === reportsBefore) {
            setDownloading(false);
            setDownloadStart(null);
          }
          if (mergePartial) setProgress((kept) => mergeDownloadProgress(kept, partialDownloadProgress(value)));
          return value;
        },
        () => null,
      );
    },
    probe() {
      invokeCommand<ModelDownloadProgress>('probe_parakeet_model_download_progress').then(
        (value) => {
          if (isObject(value)) setProgress((kept) => mergeDownloadProgress(kept, value as unknown as ModelDownloadProgress));
        },
        () => undefined,
      );
    },
    download() {
      const record = store.latest();
      ownDownload.current = true;
      setDownloading(true);
      setDownloadFailure(null);
      const onDisk = partialDownloadProgress(statusRef.current);
      setDownloadStart({ atMs: Date.now(), bytes: onDisk?.downloaded ?? 0 });
      setProgress((kept) => mergeDownloadProgress(kept, onDisk));
      putStatus(statusRef.current ? { ...statusRef.current, downloading: true, error: null } : defaultStatus(record, { downloading: true }));
      const channel = new ProgressChannel((payload) => {
        if (!isObject(payload)) return;
        reports.current += 1;
        const report = payload as unknown as ModelDownloadProgress;
        const running = percentOf(report) < 100;
        setProgress((kept) => mergeDownloadProgress(kept, report));
        setDownloading(running);
        startClock(report.downloaded);
        putStatus(
          statusRef.current
            ? { ...statusRef.current, downloading: running, error: null }
            : defaultStatus(store.latest(), {
                partial_download_present: report.downloaded > 0,
                partial_download_bytes: report.downloaded,
                partial_download_total: report.total,
                downloading: running,
              }),
        );
      });
      invokeCommand('download_parakeet_model', { onProgress: channel })
        .then(async () => {
          const after = await ops.readStatus(false);
          // The back end switches dictation on after a successful download; take that record.
          if (after === null || after.model_installed === true) await rereadRecord();
          const fresh = await invokeCommand('get_app_config').then((value) => (isObject(value) ? (value as AppConfig) : null), () => null);
          window.alert(
            chordServedNow.current
              ? fillPlaceholders(translate.current('voice.enabledAfterDownload'), { hotkey: voiceHotkeyText(fresh ?? store.latest()) })
              : translate.current('voice.enabledAfterDownloadNoHook'),
          );
        })
        .catch((failure: unknown) => {
          console.error('downloading the speech model failed', errorText(failure));
          const message = errorText(failure);
          if (statusRef.current) putStatus({ ...statusRef.current, downloading: false, error: message });
          setDownloadFailure(message);
        })
        .finally(() => {
          ownDownload.current = false;
          setDownloading(false);
        });
    },
    onProgressEvent(payload: unknown) {
      if (!isObject(payload)) return;
      reports.current += 1;
      const report = payload as unknown as ModelDownloadProgress;
      const running = percentOf(report) < 100;
      setProgress(report);
      setDownloading(running);
      // A download running again, started here or in another window, leaves
      // the last one's failure behind.
      if (running && !ownDownload.current) setDownloadFailure(null);
      startClock(report.downloaded);
      putStatus(statusRef.current ? { ...statusRef.current, downloading: running } : defaultStatus(null, { voice_enabled: false, downloading: running }));
    },
    onCompleteEvent() {
      setProgress({ downloaded: 100, total: 100, percentage: 100, stage: 'complete' });
      setDownloading(false);
      setDownloadStart(null);
      void ops.readStatus(false);
      void rereadRecord();
    },
  }).current;

  function rereadRecord(): Promise<void> {
    return invokeCommand('get_app_config').then(
      (value) => {
        if (isObject(value)) store.replace(value as AppConfig);
      },
      () => undefined,
    );
  }

  return { status, progress, downloading, downloadStart, downloadFailure, chordServed, ...ops };
}

function ModelDownloadPanel({ voice }: { voice: VoiceModelState }) {
  const { t } = useI18n();
  const { record } = useSettings();
  const { status, progress, downloadStart } = voice;
  const installed = status?.model_installed === true;
  const running = voice.downloading || status?.downloading === true;
  const indeterminate = (running && !progress) || (progress?.indeterminate === true && progress.stage !== 'extracting');
  const width = indeterminate ? 38 : installed ? 100 : Math.max(0, Math.min(100, progress?.percentage ?? 0));
  // Without the keyboard hook the idle line has no chord to name; the
  // dictation switch above tells why.
  const line = status?.recording
    ? t('settings.voiceModelRecording')
    : running
      ? t('settings.voiceModelDownloading')
      : voice.chordServed
        ? fillPlaceholders(t('settings.voiceModelHint'), { hotkey: voiceHotkeyText(record) })
        : null;
  return (
    <div class="vn-panel vn-panel-pad flex flex-col gap-2" data-model-panel>
      <div class="flex items-start justify-between gap-3">
        <div class="min-w-0">
          <div class="vn-label">{t('settings.voiceModelTitle')}</div>
          {line !== null ? <div class="vn-label-desc">{line}</div> : null}
          <div class="vn-muted text-[10px] font-semibold uppercase" data-model-state>
            {t(installed ? 'settings.voiceModelInstalled' : 'settings.voiceModelMissing')}
          </div>
        </div>
        <button type="button" class="vn-btn-primary px-3 py-1.5 text-xs shrink-0" disabled={running || installed} onClick={voice.download} data-action="download-model" {...controlShield}>
          <Icon icon={downloadIcon} size={14} />
          <span>{t(installed ? 'settings.voiceModelInstalled' : running ? 'settings.voiceModelDownloadingBtn' : 'settings.voiceModelDownload')}</span>
        </button>
      </div>
      <div class="vn-progress-track">
        <div class={`vn-progress-fill${indeterminate ? ' vn-progress-fill--indeterminate' : ''}`} style={{ width: `${width}%` }} />
      </div>
      {progress || running ? (
        <div class="vn-label-desc" data-progress-line>
          {/* Sizes in the system's number format, as the user's other programs write them. */}
          {formatDownloadProgress(progress, downloadStart?.atMs ?? null, Date.now(), t, undefined, downloadStart?.bytes ?? 0)}
        </div>
      ) : null}
      {voice.downloadFailure !== null ? (
        <div class="vn-alert-warning text-xs [overflow-wrap:anywhere]" role="alert" data-download-failure>
          {fillPlaceholders(t('settings.voiceModelDownloadFailed'), { error: voice.downloadFailure })}
        </div>
      ) : null}
      {/* The status's own last error (a microphone or a model that failed),
          unless it is the download failure told just above. */}
      {status?.error && String(status.error) !== voice.downloadFailure ? (
        <div class="vn-alert-warning text-xs [overflow-wrap:anywhere]">{String(status.error)}</div>
      ) : null}
    </div>
  );
}

export function VoiceTab({ voice }: { voice: VoiceModelState }) {
  const { t } = useI18n();
  const { record, latest, toggle } = useSettings();
  const enabled = flagOf(generalSettings(record), 'voice_enabled');

  useEffect(() => {
    void voice.readStatus(true).then((status) => {
      if (status && status.model_installed !== true) voice.probe();
    });
    const timer = setInterval(() => void voice.readStatus(true), STATUS_EVERY_MS);
    return () => {
      clearInterval(timer);
      invokeCommand('cancel_voice_recording').catch(() => undefined);
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  // Dictation without a model would fail at the first press: ask to download first.
  const switchVoice = async () => {
    if (flagOf(generalSettings(latest()), 'voice_enabled')) {
      toggle('voice_enabled');
      return;
    }
    const status = (await voice.readStatus(false)) ?? voice.status;
    if (status?.model_installed === true) {
      if (!flagOf(generalSettings(latest()), 'voice_enabled')) toggle('voice_enabled');
      return;
    }
    if (window.confirm(t('settings.voiceModelRequiredPrompt'))) voice.download();
  };

  // Without the hook nothing can start a recording: the switches show off and
  // locked, and the stored choices are left for a system that serves them.
  const unservedReason = voice.chordServed ? undefined : t('settings.needsKeyboardHook');
  return (
    <SettingsSection icon={micIcon} title={t('settings.voiceDictation')}>
      <SwitchRow
        label={t('settings.voiceEnabled')}
        description={t(voice.chordServed ? 'settings.voiceEnabledDesc' : 'notice.voiceNoHook')}
        checked={enabled && voice.chordServed}
        disabled={!voice.chordServed}
        onChange={() => void switchVoice()}
        accent
        settingKey="voice_enabled"
      />
      {/* Without the keyboard hook no chord is served, so none is offered to set; the switch above tells why. */}
      {voice.chordServed ? (
        <HotkeyRow
          slot="voice"
          label={t('settings.voiceHotkey')}
          description={t('settings.voiceHotkeyDesc')}
          modifiersOnly
          disabled={!enabled}
          hint={t('settings.hotkey.modifierOnlyHint')}
        />
      ) : null}
      <SettingSwitch settingKey="voice_dictation_sounds_enabled" label={t('settings.voiceSounds')} description={t('settings.voiceSoundsDesc')} unservedReason={unservedReason} />
      <SettingSwitch settingKey="voice_restore_clipboard" label={t('settings.voiceRestoreClipboard')} description={t('settings.voiceRestoreClipboardDesc')} unservedReason={unservedReason} />
      <SettingSwitch settingKey="voice_live_mode_enabled" label={t('settings.voiceLiveMode')} description={t('settings.voiceLiveModeDesc')} disabled={!enabled} unservedReason={unservedReason} />
      <ModelDownloadPanel voice={voice} />
    </SettingsSection>
  );
}
