// Geometry of the region overlay: the selection the user drags out in page
// pixels, its handles, and its translation into virtual-desktop pixels. Pure
// functions, so every rule can be checked as a table.

/** A selection as the two corners the user dragged between (may be crossed). */
export interface Selection {
  x1: number;
  y1: number;
  x2: number;
  y2: number;
}

/** The drawn and measured form of a selection. */
export interface Box {
  left: number;
  top: number;
  width: number;
  height: number;
}

/** Virtual-desktop rectangle (x, y may be negative left of or above the primary display). */
export interface CaptureRect {
  x: number;
  y: number;
  width: number;
  height: number;
}

export interface Size {
  width: number;
  height: number;
}

export type Handle = 'n' | 's' | 'e' | 'w' | 'nw' | 'ne' | 'sw' | 'se';
export type Hit = Handle | 'move' | null;

export const HIT_TOLERANCE = 10;
export const MIN_SELECTION = 10;
export const TOOLBAR = { width: 306, height: 38, margin: 14 } as const;
const SIZE_TAG_RISE = 30;
const SIZE_TAG_TOP_MIN = 8;
const SIZE_TAG_INSET = 8;

export const HANDLES: readonly Handle[] = ['nw', 'n', 'ne', 'e', 'se', 's', 'sw', 'w'];

export function normalise(selection: Selection): Box {
  return {
    left: Math.min(selection.x1, selection.x2),
    top: Math.min(selection.y1, selection.y2),
    width: Math.abs(selection.x2 - selection.x1),
    height: Math.abs(selection.y2 - selection.y1),
  };
}

export function selectionOf(box: Box): Selection {
  return { x1: box.left, y1: box.top, x2: box.left + box.width, y2: box.top + box.height };
}

/** Where a handle sits on a box, in page pixels. */
export function handlePoint(box: Box, handle: Handle): { x: number; y: number } {
  const right = box.left + box.width;
  const bottom = box.top + box.height;
  const midX = box.left + box.width / 2;
  const midY = box.top + box.height / 2;
  const x = handle.includes('w') ? box.left : handle.includes('e') ? right : midX;
  const y = handle.startsWith('n') ? box.top : handle.startsWith('s') ? bottom : midY;
  return { x, y };
}

/**
 * What a press at (x, y) grabs: corners win over edges so a corner is never
 * lost to the edge running into it, and edges win over the inside so a thin
 * selection can still be resized.
 */
export function hitTest(box: Box, x: number, y: number, tolerance = HIT_TOLERANCE): Hit {
  const right = box.left + box.width;
  const bottom = box.top + box.height;
  const near = (a: number, b: number) => Math.abs(a - b) <= tolerance;
  const corners: Array<[Handle, number, number]> = [
    ['nw', box.left, box.top],
    ['ne', right, box.top],
    ['sw', box.left, bottom],
    ['se', right, bottom],
  ];
  for (const [handle, cx, cy] of corners) if (near(x, cx) && near(y, cy)) return handle;
  const withinX = x >= box.left && x <= right;
  const withinY = y >= box.top && y <= bottom;
  if (withinX && near(y, box.top)) return 'n';
  if (withinX && near(y, bottom)) return 's';
  if (withinY && near(x, box.left)) return 'w';
  if (withinY && near(x, right)) return 'e';
  if (withinX && withinY) return 'move';
  return null;
}

export type DragOperation =
  | { kind: 'new'; start: { x: number; y: number } }
  | { kind: 'move'; start: { x: number; y: number }; origin: Selection }
  | { kind: 'resize'; start: { x: number; y: number }; origin: Selection; handle: Handle };

/** The selection while the pointer is at (x, y) during a drag. Edges may cross. */
export function dragTo(operation: DragOperation, x: number, y: number): Selection {
  if (operation.kind === 'new') return { x1: operation.start.x, y1: operation.start.y, x2: x, y2: y };
  const origin = operation.origin;
  if (operation.kind === 'move') {
    const dx = x - operation.start.x;
    const dy = y - operation.start.y;
    return { x1: origin.x1 + dx, y1: origin.y1 + dy, x2: origin.x2 + dx, y2: origin.y2 + dy };
  }
  // The origin is stored normalised, so x1/y1 are the left/top edges.
  const next = { ...origin };
  const handle = operation.handle;
  if (handle.startsWith('n')) next.y1 = y;
  if (handle.startsWith('s')) next.y2 = y;
  if (handle.includes('w')) next.x1 = x;
  if (handle.includes('e')) next.x2 = x;
  return next;
}

export function cursorFor(hit: Hit): string {
  if (hit === null || hit === 'move') return 'move';
  return `${hit}-resize`;
}

/** The page's size: measured when the page has one, else the bounds at the window's scale. */
export function pageSizeOf(measured: Size, bounds: Size, scale: number): Size {
  const divisor = Math.max(1, scale);
  return {
    width: measured.width > 0 ? measured.width : bounds.width / divisor,
    height: measured.height > 0 ? measured.height : bounds.height / divisor,
  };
}

/** A page length in desktop pixels along one axis. */
function toDesktop(length: number, boundsLength: number, pageLength: number): number {
  return Math.round((length * boundsLength) / Math.max(1, pageLength));
}

/** The size tag's numbers: the selection's size in desktop pixels. */
export function desktopSize(box: Box, bounds: Size, page: Size): Size {
  return {
    width: toDesktop(box.width, bounds.width, page.width),
    height: toDesktop(box.height, bounds.height, page.height),
  };
}

/** The rectangle the back end cuts out, or 'tooSmall' under 10 page pixels either way. */
export function toCaptureRect(box: Box, bounds: CaptureRect, page: Size): CaptureRect | 'tooSmall' {
  if (box.width < MIN_SELECTION || box.height < MIN_SELECTION) return 'tooSmall';
  return {
    x: bounds.x + toDesktop(box.left, bounds.width, page.width),
    y: bounds.y + toDesktop(box.top, bounds.height, page.height),
    width: Math.max(1, toDesktop(box.width, bounds.width, page.width)),
    height: Math.max(1, toDesktop(box.height, bounds.height, page.height)),
  };
}

/**
 * Where the action bar goes: right-aligned with the selection, below it; above
 * it when there is no room below; inside near its bottom when there is room
 * neither way (a selection of the whole screen). The bar's size is its
 * measured one where known: translated labels make it wider than its nominal
 * 306 px, and it must still end at the selection's right edge.
 */
export function toolbarPlacement(box: Box, page: Size, bar: Size = TOOLBAR): { left: number; top: number } {
  const { width, height } = bar;
  const margin = TOOLBAR.margin;
  const right = box.left + box.width;
  const bottom = box.top + box.height;
  const left = Math.min(Math.max(right - width, margin), Math.max(margin, page.width - width - margin));
  let top: number;
  if (bottom + margin + height <= page.height - margin) top = bottom + margin;
  else if (box.top - height - margin >= margin) top = box.top - height - margin;
  else top = Math.min(Math.max(bottom - height - margin, margin), Math.max(margin, page.height - height - margin));
  return { left, top };
}

/**
 * The size tag sits above the selection but never off the top of the page.
 * When the tool bar had to go above the selection it takes that strip, so the
 * tag moves just inside the frame's top instead of being hidden under the bar.
 */
export function sizeTagTop(box: Box, toolbarTop?: number): number {
  if (toolbarTop !== undefined && toolbarTop < box.top) return box.top + SIZE_TAG_INSET;
  return Math.max(SIZE_TAG_TOP_MIN, box.top - SIZE_TAG_RISE);
}

export const HINT_MARGIN = 16;

const overlaps = (a: Box, b: Box) =>
  a.left < b.left + b.width && b.left < a.left + a.width && a.top < b.top + b.height && b.top < a.top + a.height;

/**
 * Where the hint goes: the first corner of the page, in reading order
 * (top left, top right, bottom left, bottom right), where it covers none of
 * `keepClear` (the size tag and the tool bar, which the user reads off the
 * selection); the top left when every corner would.
 */
export function hintPlacement(hint: Size, keepClear: readonly Box[], page: Size, margin = HINT_MARGIN): { left: number; top: number } {
  const right = Math.max(margin, page.width - hint.width - margin);
  const bottom = Math.max(margin, page.height - hint.height - margin);
  const corners = [
    { left: margin, top: margin },
    { left: right, top: margin },
    { left: margin, top: bottom },
    { left: right, top: bottom },
  ];
  const clear = corners.find((corner) => !keepClear.some((other) => overlaps({ ...corner, ...hint }, other)));
  return clear ?? corners[0];
}
