// The speech model's download progress: merging reports from several sources
// and the one line that describes it (shared by every page that shows it).
import { formatNumberIn, formatNumberSystem } from './format';
import type { Translate } from './texts';

export interface ModelDownloadProgress {
  downloaded: number;
  total: number;
  percentage: number;
  stage: string;
  resumable?: boolean;
  indeterminate?: boolean;
}

export interface VoiceStatus {
  model_installed?: boolean;
  partial_download_present?: boolean;
  partial_download_bytes?: number;
  partial_download_total?: number;
  model_loaded?: boolean;
  model_loading?: boolean;
  recording?: boolean;
  transcribing?: boolean;
  voice_enabled?: boolean;
  downloading?: boolean;
  error?: string | null;
}

const count = (value: unknown) => (typeof value === 'number' && Number.isFinite(value) && value > 0 ? value : 0);

/** What a partial archive on disk says about the download, before any report. */
export function partialDownloadProgress(status: VoiceStatus | null | undefined): ModelDownloadProgress | null {
  if (!status || status.model_installed === true || count(status.partial_download_total) <= 0) return null;
  const downloaded = count(status.partial_download_bytes);
  const total = count(status.partial_download_total);
  return {
    downloaded,
    total,
    percentage: Math.min(95, (downloaded / total) * 95),
    stage: 'downloading',
    resumable: downloaded > 0,
    indeterminate: false,
  };
}

/** Reports arrive from a channel, events and polling; a later step never goes back. */
export function mergeDownloadProgress(
  kept: ModelDownloadProgress | null,
  next: ModelDownloadProgress | null | undefined,
): ModelDownloadProgress | null {
  if (!next) return kept;
  if (!kept || next.stage === 'complete') return next;
  if (kept.stage === 'complete') return kept;
  if (next.stage === 'extracting' && kept.stage !== 'extracting') return next;
  // Unpacking comes after the last byte: a late byte count never undoes it.
  if (kept.stage === 'extracting' && next.stage !== 'extracting') return kept;
  if (count(next.total) > count(kept.total)) return next;
  if (count(next.downloaded) > count(kept.downloaded)) return next;
  if (count(next.downloaded) === count(kept.downloaded) && next.percentage > kept.percentage) return next;
  return kept;
}

function kilobytes(bytes: number, locale?: string): string {
  if (!Number.isFinite(bytes) || bytes <= 0) return '0';
  const kb = Math.round(bytes / 1024);
  return locale === undefined ? formatNumberSystem(kb) : formatNumberIn(locale, kb);
}

const speedNumber = (value: number) => (value >= 10 ? String(Math.round(value)) : String(Math.round(value * 10) / 10));

function duration(seconds: number): string {
  const h = Math.floor(seconds / 3600);
  const m = Math.floor((seconds % 3600) / 60);
  const s = seconds % 60;
  const two = (n: number) => String(n).padStart(2, '0');
  return h > 0 ? `${h}:${two(m)}:${two(s)}` : `${m}:${two(s)}`;
}

/**
 * The progress line: stage, sizes in KB with the system's digit grouping,
 * percent, the average speed since the page first saw the download ("KB/s"
 * and "MB/s" after a blank, like the sizes) and the time left. With a
 * `locale` the sizes are grouped as in that language instead.
 * `startedWithBytes`: what was already on disk at `startedAtMs` (a resumed
 * download); only the bytes after it count towards the speed, else a resume
 * would show a speed while nothing arrives.
 */
export function formatDownloadProgress(
  progress: ModelDownloadProgress | null,
  startedAtMs: number | null,
  nowMs: number,
  t: Translate,
  locale?: string,
  startedWithBytes = 0,
): string {
  if (!progress) return t('voice.downloadPreparing');
  if (progress.stage === 'complete') return t('voice.ready');
  const stage =
    progress.stage === 'extracting'
      ? t('voice.downloadStageExtracting')
      : progress.resumable
        ? t('voice.downloadStageResuming')
        : t('voice.downloadStageDownloading');
  const downloaded = count(progress.downloaded);
  const total = count(progress.total);
  const pieces =
    total > 0
      ? [`${stage}: ${kilobytes(downloaded, locale)} KB / ${kilobytes(total, locale)} KB · ${Math.min(100, Math.round((downloaded / total) * 100))}%`]
      : [`${stage}: ${kilobytes(downloaded, locale)} KB · ${t('voice.downloadSizeUnknown')}`];
  if (startedAtMs !== null) {
    const perSecond = (downloaded - Math.min(count(startedWithBytes), downloaded)) / Math.max((nowMs - startedAtMs) / 1000, 0.001);
    if (Number.isFinite(perSecond) && perSecond > 0) {
      const kb = perSecond / 1024;
      const speed = kb < 1024 ? `${speedNumber(kb)} KB/s` : `${speedNumber(kb / 1024)} MB/s`;
      pieces.push(`${t('voice.downloadAverageSpeed')}: ${speed}`);
      if (total > 0 && downloaded > 0 && downloaded < total) {
        pieces.push(`${t('voice.downloadRemaining')}: ${duration(Math.ceil((total - downloaded) / perSecond))}`);
      }
    }
  }
  return pieces.join(' · ');
}
