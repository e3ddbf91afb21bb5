import { currentWindow } from './window';

/** Elements inside which a press never moves the window. */
export const NO_DRAG_SELECTOR = 'button, input, textarea, select, a, [role="button"], [data-no-window-drag]';

/** The attribute that marks a native drag region (the style sheet honours it). */
export const DRAG_REGION_ATTRIBUTE = 'data-vn-drag-region';

/** The areas a press moves the window from: title bars and the like. */
export const DRAG_REGION_SELECTOR = `.window-drag-region, [${DRAG_REGION_ATTRIBUTE}]`;

/** Controls inside a drag region that keep their own clicks. */
const NO_DRAG_IN_REGION_SELECTOR = `${NO_DRAG_SELECTOR}, .window-no-drag`;

const SCROLLING = new Set(['auto', 'scroll', 'overlay']);

interface PointerPoint {
  clientX: number;
  clientY: number;
}

function onScrollBarOf(element: Element, point: PointerPoint): boolean {
  const style = getComputedStyle(element);
  const box = element.getBoundingClientRect();
  const html = element as HTMLElement;
  const barWidth = Math.max(0, html.offsetWidth - html.clientWidth);
  if (SCROLLING.has(style.overflowY) && html.scrollHeight > html.clientHeight && barWidth > 0
      && point.clientX >= box.right - barWidth) {
    return true;
  }
  const barHeight = Math.max(0, html.offsetHeight - html.clientHeight);
  return SCROLLING.has(style.overflowX) && html.scrollWidth > html.clientWidth && barHeight > 0
    && point.clientY >= box.bottom - barHeight;
}

/** True when the press lies on the scroll bar of the target or an ancestor. */
export function isPressOnScrollBar(target: Element, point: PointerPoint): boolean {
  for (let element: Element | null = target; element; element = element.parentElement) {
    if (element instanceof HTMLElement && onScrollBarOf(element, point)) return true;
  }
  return false;
}

/** For page roots that move as a whole: a primary press starts a native move. */
export function startDragOnPointerDown(event: PointerEvent | MouseEvent): void {
  if (event.button !== 0) return;
  const target = event.target instanceof Element ? event.target : null;
  if (!target) return;
  if (target.closest(NO_DRAG_SELECTOR)) return;
  if (isPressOnScrollBar(target, event)) return;
  event.preventDefault();
  currentWindow.startDragging().catch(() => undefined);
}

/**
 * A primary press in a drag region moves the window. Neither web view moves
 * a caption-less window by itself (the style sheet's drag marking is only a
 * hint to them), so the runtime asks the host for the move, as the page
 * roots that move as a whole do. A press a page already handled (its own
 * drag, a control that stopped it) is left alone.
 */
export function startDragInDragRegion(event: PointerEvent | MouseEvent): void {
  if (event.defaultPrevented || event.button !== 0) return;
  const target = event.target instanceof Element ? event.target : null;
  if (!target || !target.closest(DRAG_REGION_SELECTOR)) return;
  if (target.closest(NO_DRAG_IN_REGION_SELECTOR)) return;
  event.preventDefault();
  currentWindow.startDragging().catch(() => undefined);
}

/** Makes the drag regions of a page move its window; returns the undo. */
export function installDragRegions(root: Document = document): () => void {
  const listener = (event: Event) => startDragInDragRegion(event as PointerEvent);
  root.addEventListener('pointerdown', listener);
  return () => root.removeEventListener('pointerdown', listener);
}

export function stopPointerPropagation(event: Event): void {
  event.stopPropagation();
}
