// The speech model download as the voice prompt shows it: progress merged
// from several sources (channel, event, probe, status poll) so that the bar
// never runs backwards, and the one-line text under it.
import type { Translate } from '../runtime/texts';

export interface ModelDownloadProgress {
  downloaded: number;
  total: number | null;
  percentage: number;
  stage: string;
  resumable: boolean;
  indeterminate: boolean;
}

export interface VoiceStatus {
  model_installed?: boolean;
  partial_download_present?: boolean;
  partial_download_bytes?: number | null;
  partial_download_total?: number | null;
  downloading?: boolean;
  error?: string | null;
  [field: string]: unknown;
}

/** The largest share a partial file on disk may claim: the rest is unpacking. */
const PARTIAL_SHARE = 95;

function finite(value: unknown, fallback = 0): number {
  return typeof value === 'number' && Number.isFinite(value) ? value : fallback;
}

/** A report from outside, with every field in range (absent or NaN fields become 0). */
export function cleanProgress(value: unknown): ModelDownloadProgress | null {
  if (value === null || typeof value !== 'object') return null;
  const raw = value as Record<string, unknown>;
  const total = finite(raw.total, -1);
  return {
    downloaded: Math.max(0, finite(raw.downloaded)),
    total: total > 0 ? total : null,
    percentage: Math.min(100, Math.max(0, finite(raw.percentage))),
    stage: typeof raw.stage === 'string' ? raw.stage : 'downloading',
    resumable: raw.resumable === true,
    indeterminate: raw.indeterminate === true,
  };
}

export function partialProgress(status: VoiceStatus | null | undefined): ModelDownloadProgress | null {
  if (!status || status.model_installed) return null;
  const total = finite(status.partial_download_total);
  if (total <= 0) return null;
  const downloaded = Math.max(0, finite(status.partial_download_bytes));
  return {
    downloaded,
    total,
    percentage: Math.min(PARTIAL_SHARE, (downloaded / total) * PARTIAL_SHARE),
    stage: 'downloading',
    resumable: downloaded > 0,
    indeterminate: false,
  };
}

/** Keeps the furthest of two reports; "complete" is final. */
export function mergeProgress(
  current: ModelDownloadProgress | null,
  incoming: ModelDownloadProgress | null,
): ModelDownloadProgress | null {
  if (!incoming) return current;
  if (!current || incoming.stage === 'complete') return incoming;
  if (current.stage === 'complete') return current;
  if (incoming.stage === 'extracting' && current.stage !== 'extracting') return incoming;
  if (current.stage === 'extracting' && incoming.stage !== 'extracting') return current;
  if ((incoming.total ?? 0) > (current.total ?? 0)) return incoming;
  if (incoming.downloaded > current.downloaded) return incoming;
  if (incoming.downloaded === current.downloaded && incoming.percentage > current.percentage) return incoming;
  return current;
}

export const COMPLETE_PROGRESS: ModelDownloadProgress = Object.freeze({
  downloaded: 100,
  total: 100,
  percentage: 100,
  stage: 'complete',
  resumable: false,
  indeterminate: false,
});

function kilobytes(bytes: number, locale: string): string {
  if (!(bytes > 0) || !Number.isFinite(bytes)) return '0';
  return new Intl.NumberFormat(locale).format(Math.round(bytes / 1024));
}

function speedText(bytesPerSecond: number): string {
  const kb = bytesPerSecond / 1024;
  const [value, unit] = kb < 1024 ? [kb, 'KB/s'] : [kb / 1024, 'MB/s'];
  const shown = value < 10 ? String(Math.round(value * 10) / 10) : String(Math.round(value));
  return `${shown} ${unit}`;
}

/** h:mm:ss from one hour up, else m:ss. */
export function durationText(totalSeconds: number): string {
  const seconds = Math.max(0, Math.ceil(totalSeconds));
  const h = Math.floor(seconds / 3600);
  const m = Math.floor((seconds % 3600) / 60);
  const s = String(seconds % 60).padStart(2, '0');
  return h > 0 ? `${h}:${String(m).padStart(2, '0')}:${s}` : `${m}:${s}`;
}

export function progressText(
  progress: ModelDownloadProgress | null,
  startedAt: number | null,
  now: number,
  t: Translate,
  locale: string,
): string {
  if (!progress) return t('voice.downloadPreparing');
  if (progress.stage === 'complete') return t('voice.ready');
  const stage =
    progress.stage === 'extracting'
      ? t('voice.downloadStageExtracting')
      : progress.resumable
        ? t('voice.downloadStageResuming')
        : t('voice.downloadStageDownloading');
  const downloaded = finite(progress.downloaded);
  const total = finite(progress.total);
  const pieces: string[] = [];
  if (total > 0) {
    const percent = Math.min(100, Math.round((downloaded / total) * 100));
    pieces.push(`${stage}: ${kilobytes(downloaded, locale)} KB / ${kilobytes(total, locale)} KB`, `${percent}%`);
  } else {
    pieces.push(`${stage}: ${kilobytes(downloaded, locale)} KB`, t('voice.downloadSizeUnknown'));
  }
  if (startedAt !== null) {
    const rate = downloaded / Math.max((now - startedAt) / 1000, 0.001);
    if (rate > 0 && Number.isFinite(rate)) {
      pieces.push(`${t('voice.downloadAverageSpeed')}: ${speedText(rate)}`);
      if (total > 0 && downloaded > 0 && downloaded < total) {
        pieces.push(`${t('voice.downloadRemaining')}: ${durationText((total - downloaded) / rate)}`);
      }
    }
  }
  return pieces.join(' · ');
}
