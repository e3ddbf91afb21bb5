import { currentWindow } from './window';

/** Elements inside which a press never moves the window. */
export const NO_DRAG_SELECTOR = 'button, input, textarea, select, a, [role="button"], [data-no-window-drag]';

/** The attribute that marks a native drag region (the style sheet honours it). */
export const DRAG_REGION_ATTRIBUTE = 'data-vn-drag-region';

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

export function stopPointerPropagation(event: Event): void {
  event.stopPropagation();
}
