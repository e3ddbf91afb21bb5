// Changes to one tab's picture, each as a pure step from one tab to the
// next. Every change that Undo can take back records the state before it.
import type { ScreenshotTab, UndoSnapshot } from './editorTabs';
import { shiftedMark, type Annotation } from './marks';
import { normalise, type Selection } from '../overlayGeometry';

export const UNDO_LIMIT = 50;

function snapshotOf(tab: ScreenshotTab): UndoSnapshot {
  return {
    imageUrl: tab.imageUrl,
    imageSize: tab.imageSize,
    annotations: tab.annotations,
    selectedId: tab.selectedId,
    draft: tab.draft,
    ocrResult: tab.ocrResult,
    ocrError: tab.ocrError,
  };
}

/** The tab with its current state pushed on the undo stack (the oldest dropped past 50). */
export function withSnapshot(tab: ScreenshotTab): ScreenshotTab {
  const stack = [...tab.undoStack, snapshotOf(tab)];
  return { ...tab, undoStack: stack.length > UNDO_LIMIT ? stack.slice(stack.length - UNDO_LIMIT) : stack };
}

export function undo(tab: ScreenshotTab): ScreenshotTab {
  const last = tab.undoStack[tab.undoStack.length - 1];
  if (!last) return tab;
  return { ...tab, ...last, undoStack: tab.undoStack.slice(0, -1) };
}

export function addMark(tab: ScreenshotTab, mark: Annotation): ScreenshotTab {
  const before = withSnapshot(tab);
  return { ...before, annotations: [...tab.annotations, mark], selectedId: mark.id, draft: undefined };
}

/** Removes the selected mark; a selection that names no mark changes nothing. */
export function deleteSelected(tab: ScreenshotTab): ScreenshotTab {
  if (!tab.annotations.some((mark) => mark.id === tab.selectedId)) return tab;
  const before = withSnapshot(tab);
  return {
    ...before,
    annotations: tab.annotations.filter((mark) => mark.id !== tab.selectedId),
    selectedId: undefined,
    draft: undefined,
  };
}

/** A press on a mark with the select tool: one undo step, even without a move. */
export function selectMark(tab: ScreenshotTab, id: string): ScreenshotTab {
  return { ...withSnapshot(tab), selectedId: id };
}

export function replaceMark(tab: ScreenshotTab, mark: Annotation): ScreenshotTab {
  return { ...tab, annotations: tab.annotations.map((other) => (other.id === mark.id ? mark : other)) };
}

/** The pixel size a crop rectangle cuts out. */
export function cropSize(rect: Selection): { w: number; h: number } {
  const box = normalise(rect);
  return { w: Math.max(1, Math.round(box.width)), h: Math.max(1, Math.round(box.height)) };
}

/**
 * The tab after a crop: the new image, marks moved with the cut (marks left
 * outside stay, so Undo and a later move still find them), selection and OCR
 * cleared since they belong to the old picture.
 */
export function croppedTab(tab: ScreenshotTab, rect: Selection, imageUrl: string): ScreenshotTab {
  const box = normalise(rect);
  const before = withSnapshot(tab);
  return {
    ...before,
    imageUrl,
    imageSize: cropSize(rect),
    annotations: tab.annotations.map((mark) => shiftedMark(mark, -box.left, -box.top)),
    selectedId: undefined,
    draft: undefined,
    ocrResult: undefined,
    ocrError: undefined,
  };
}
