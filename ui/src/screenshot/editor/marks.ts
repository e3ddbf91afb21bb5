// The marks drawn on a screenshot, in image pixels of the tab's current
// image, and the geometry the canvas needs: fitting, pointer conversion,
// finishing a click into a small mark, and picking a mark under the pointer.
import { dragTo, hitTest, normalise, selectionOf, type DragOperation, type Hit, type Selection } from '../overlayGeometry';
import type { ImageSize } from './editorTabs';

export type MarkKind = 'rect' | 'ellipse' | 'arrow' | 'line' | 'text';
export type Tool = 'select' | MarkKind | 'textSelect';

export interface Annotation {
  id: string;
  kind: MarkKind;
  color: string;
  strokeWidth: number;
  x1: number;
  y1: number;
  x2: number;
  y2: number;
  text?: string;
}

export const PALETTE = ['#ef4444', '#f59e0b', '#22c55e', '#3b82f6', '#ffffff', '#0f172a'] as const;
export const WIDTHS = [2, 4, 6, 8, 10] as const;
export const DRAWING_TOOLS: readonly Exclude<Tool, 'textSelect'>[] = ['select', 'rect', 'ellipse', 'arrow', 'line', 'text'];
export const MARK_HIT_MARGIN = 6;
/** A text label is hit as a box of this size whatever its length. */
export const TEXT_HIT_BOX = { w: 160, h: 40 } as const;
export const CROP_TOLERANCE = 10;
export const MIN_CROP = 8;
const CLICK_HALF = 4;

export interface Point {
  x: number;
  y: number;
}

export function newAnnotationId(nowMs: number, random: () => number = Math.random): string {
  let tail = '';
  for (let i = 0; i < 7; i += 1) tail += Math.floor(random() * 36).toString(36);
  return `ann-${nowMs}-${tail}`;
}

export interface Fit {
  width: number;
  height: number;
  /** Canvas pixels per image pixel. */
  scale: number;
}

/** The canvas size for an image in the stage: shrunk to fit, never enlarged. */
export function fitCanvas(stage: { width: number; height: number }, image: ImageSize): Fit {
  const w = Math.max(1, image.w);
  const h = Math.max(1, image.h);
  const s = Math.min(stage.width / w, stage.height / h, 1);
  const fitted = Number.isFinite(s) ? Math.max(s, 0) : 1;
  const width = Math.max(1, Math.floor(w * fitted));
  const height = Math.max(1, Math.floor(h * fitted));
  return { width, height, scale: width / w };
}

/**
 * A pointer offset on the canvas in image pixels. The canvas's displayed
 * (CSS) size is the measure, not its pixel size, which can differ under page
 * zoom; the point is kept on the image.
 */
export function toImagePoint(offset: Point, displayed: { width: number; height: number }, image: ImageSize): Point {
  const x = (offset.x * image.w) / Math.max(1, displayed.width);
  const y = (offset.y * image.h) / Math.max(1, displayed.height);
  return { x: Math.min(Math.max(x, 0), image.w), y: Math.min(Math.max(y, 0), image.h) };
}

/**
 * A finished mark. A click without movement becomes a small 8 × 8 mark around
 * the click, kept on the image; a mark flat in one direction only (a straight
 * horizontal or vertical line) stays as drawn, since the small mark would
 * turn it into a diagonal stroke.
 */
export function finishMark(mark: Annotation, image: ImageSize): Annotation {
  const flatX = Math.abs(mark.x2 - mark.x1) < 1;
  const flatY = Math.abs(mark.y2 - mark.y1) < 1;
  if (!flatX || !flatY) return mark;
  const x1 = Math.max(0, Math.min(mark.x1 - CLICK_HALF, image.w));
  const y1 = Math.max(0, Math.min(mark.y1 - CLICK_HALF, image.h));
  const x2 = Math.max(x1 + 1, Math.min(mark.x1 + CLICK_HALF, image.w));
  const y2 = Math.max(y1 + 1, Math.min(mark.y1 + CLICK_HALF, image.h));
  return { ...mark, x1, y1, x2, y2 };
}

export interface Bounds {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

/** What the selection frame surrounds: a text label counts as its hit box. */
export function markBounds(mark: Annotation): Bounds {
  if (mark.kind === 'text') {
    return { left: mark.x1, top: mark.y1, right: mark.x1 + TEXT_HIT_BOX.w, bottom: mark.y1 + TEXT_HIT_BOX.h };
  }
  return {
    left: Math.min(mark.x1, mark.x2),
    top: Math.min(mark.y1, mark.y2),
    right: Math.max(mark.x1, mark.x2),
    bottom: Math.max(mark.y1, mark.y2),
  };
}

/** The mark under a point: the last drawn wins where marks overlap. */
export function markAt(marks: readonly Annotation[], point: Point): Annotation | undefined {
  for (let i = marks.length - 1; i >= 0; i -= 1) {
    const box = markBounds(marks[i]);
    const m = MARK_HIT_MARGIN;
    if (point.x >= box.left - m && point.x <= box.right + m && point.y >= box.top - m && point.y <= box.bottom + m) {
      return marks[i];
    }
  }
  return undefined;
}

/** The mark moved so its start point sits at the pointer minus the grab offset. */
export function movedMark(mark: Annotation, pointer: Point, grab: Point): Annotation {
  const dx = pointer.x - grab.x - mark.x1;
  const dy = pointer.y - grab.y - mark.y1;
  return { ...mark, x1: mark.x1 + dx, y1: mark.y1 + dy, x2: mark.x2 + dx, y2: mark.y2 + dy };
}

export function shiftedMark(mark: Annotation, dx: number, dy: number): Annotation {
  return { ...mark, x1: mark.x1 + dx, y1: mark.y1 + dy, x2: mark.x2 + dx, y2: mark.y2 + dy };
}

/** The crop rectangle when crop mode starts: the whole image. */
export function wholeImage(image: ImageSize): Selection {
  return { x1: 0, y1: 0, x2: image.w, y2: image.h };
}

/** What a press grabs of the crop rectangle (10 image pixels of tolerance). */
export function cropHit(rect: Selection, point: Point): Hit {
  return hitTest(normalise(rect), point.x, point.y, CROP_TOLERANCE);
}

/** Kept at least 8 × 8 (as far as the image allows) and inside the image, top-left first. */
export function clampCrop(rect: Selection, image: ImageSize): Selection {
  const box = normalise(rect);
  const width = Math.max(MIN_CROP, Math.min(box.width, image.w));
  const height = Math.max(MIN_CROP, Math.min(box.height, image.h));
  const left = Math.min(Math.max(box.left, 0), Math.max(0, image.w - width));
  const top = Math.min(Math.max(box.top, 0), Math.max(0, image.h - height));
  return selectionOf({ left, top, width, height });
}

export function cropDragTo(operation: DragOperation, point: Point, image: ImageSize): Selection {
  return clampCrop(dragTo(operation, point.x, point.y), image);
}

export function cursorOfCropHit(hit: Hit): string {
  if (hit === null) return 'default';
  return hit === 'move' ? 'move' : `${hit}-resize`;
}
