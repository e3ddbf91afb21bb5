// The speech model download as the voice prompt takes it in: reports from
// outside cleaned of missing or non-finite fields, and the finished state;
// the merge and text rules are the runtime's, shared with the settings page.
import type { ModelDownloadProgress } from '../runtime/downloadProgress';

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
    total: total > 0 ? total : 0,
    percentage: Math.min(100, Math.max(0, finite(raw.percentage))),
    stage: typeof raw.stage === 'string' ? raw.stage : 'downloading',
    resumable: raw.resumable === true,
    indeterminate: raw.indeterminate === true,
  };
}

export const COMPLETE_PROGRESS: ModelDownloadProgress = Object.freeze({
  downloaded: 100,
  total: 100,
  percentage: 100,
  stage: 'complete',
  resumable: false,
  indeterminate: false,
});

