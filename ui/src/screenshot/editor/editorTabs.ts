// The editor's tabs as plain data: one tab per capture handed over, each
// holding its image, its marks, its undo history and its OCR result.
import type { Annotation } from './marks';
import type { OcrResult } from './ocrLayout';

export interface PendingCaptureMeta {
  capture_id: number;
  width: number;
  height: number;
  captured_at_ms: number;
}

export interface ImageSize {
  w: number;
  h: number;
}

/** The state a change replaces, kept so Undo can bring it back. */
export interface UndoSnapshot {
  imageUrl?: string;
  imageSize: ImageSize;
  annotations: Annotation[];
  selectedId?: string;
  draft?: Annotation;
  ocrResult?: OcrResult;
  ocrError?: string;
}

export interface ScreenshotTab {
  tabId: string;
  captureId: number;
  title: string;
  capturedAtMs: number;
  imageUrl?: string;
  imageSize: ImageSize;
  annotations: Annotation[];
  undoStack: UndoSnapshot[];
  selectedId?: string;
  draft?: Annotation;
  ocrResult?: OcrResult;
  ocrError?: string;
}

export interface InlineScreenshotItem {
  payload: PendingCaptureMeta;
  imageUrl: string;
}

const wholeNumber = (value: unknown): value is number => typeof value === 'number' && Number.isInteger(value) && value >= 0;

/** A meta read defensively: it arrives from events and page scripts. */
export function pendingMetaOf(value: unknown): PendingCaptureMeta | undefined {
  if (value === null || typeof value !== 'object') return undefined;
  const record = value as Record<string, unknown>;
  const { capture_id, width, height, captured_at_ms } = record;
  if (!wholeNumber(capture_id) || capture_id === 0 || !wholeNumber(width) || !wholeNumber(height)) return undefined;
  return { capture_id, width, height, captured_at_ms: typeof captured_at_ms === 'number' && Number.isFinite(captured_at_ms) ? captured_at_ms : 0 };
}

/** A capture id from an event payload (a number, or a text of digits). */
export function captureIdOf(value: unknown): number | undefined {
  const id = typeof value === 'string' && /^\d+$/.test(value.trim()) ? Number(value.trim()) : value;
  return typeof id === 'number' && Number.isSafeInteger(id) && id > 0 ? id : undefined;
}

const INLINE_PREFIX = 'data:image/png;base64,';

/**
 * An inline item the back end's script queued, or undefined. Only a PNG data
 * URL is taken: the queue is a page global, and an address of any other kind
 * would make the page load something it was not handed.
 */
export function inlineItemOf(value: unknown): InlineScreenshotItem | undefined {
  if (value === null || typeof value !== 'object') return undefined;
  const record = value as Record<string, unknown>;
  const payload = pendingMetaOf(record.payload);
  const url = record.imageUrl;
  if (!payload || typeof url !== 'string' || !url.startsWith(INLINE_PREFIX)) return undefined;
  return { payload, imageUrl: url };
}

export function tabIdOf(meta: PendingCaptureMeta): string {
  return `${meta.capture_id}:${meta.captured_at_ms}:${meta.width}x${meta.height}`;
}

/** The capture time in the system's locale, 24-hour clock, seconds shown. */
export function tabTitleOf(capturedAtMs: number, locale?: string): string {
  return new Intl.DateTimeFormat(locale, {
    day: '2-digit',
    month: '2-digit',
    year: 'numeric',
    hour: '2-digit',
    minute: '2-digit',
    second: '2-digit',
    hourCycle: 'h23',
  }).format(new Date(capturedAtMs));
}

export function newTab(meta: PendingCaptureMeta, imageUrl: string | undefined, locale?: string): ScreenshotTab {
  return {
    tabId: tabIdOf(meta),
    captureId: meta.capture_id,
    title: tabTitleOf(meta.captured_at_ms, locale),
    capturedAtMs: meta.captured_at_ms,
    imageUrl,
    imageSize: { w: meta.width, h: meta.height },
    annotations: [],
    undoStack: [],
  };
}

/** Newest capture first, whatever order they arrived in. */
export function tabsByCaptureTime(tabs: readonly ScreenshotTab[]): ScreenshotTab[] {
  return [...tabs].sort((a, b) => b.capturedAtMs - a.capturedAtMs);
}

export function activeTabOf(tabs: readonly ScreenshotTab[], activeId: string | undefined): ScreenshotTab | undefined {
  return tabs.find((tab) => tab.tabId === activeId) ?? tabs[0];
}

/** Every image URL a tab shows or an undo step could bring back. */
export function urlsInUse(tabs: readonly ScreenshotTab[]): Set<string> {
  const used = new Set<string>();
  for (const tab of tabs) {
    if (tab.imageUrl) used.add(tab.imageUrl);
    for (const snapshot of tab.undoStack) if (snapshot.imageUrl) used.add(snapshot.imageUrl);
  }
  return used;
}
