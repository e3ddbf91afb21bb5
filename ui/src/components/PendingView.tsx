import type { ComponentChildren } from 'preact';
import { startDragOnPointerDown } from '../runtime/drag';
import { WindowTitleBar } from './WindowTitleBar';

export interface PendingViewProps {
  view: string;
  windowLabel: string;
  showPreferences?: boolean;
  showMinimize?: boolean;
  /** The page moves as a whole when pressed anywhere outside a control. */
  dragWhole?: boolean;
  children?: ComponentChildren;
}

/** Stands in for a view that this build does not have yet. */
export function PendingView({ view, windowLabel, showPreferences = true, showMinimize = false, dragWhole = false, children }: PendingViewProps) {
  return (
    <div
      class="vn-page flex h-full flex-col"
      data-view={view}
      onPointerDownCapture={dragWhole ? startDragOnPointerDown : undefined}
    >
      <WindowTitleBar windowLabel={windowLabel} showPreferences={showPreferences} showMinimize={showMinimize}>
        <span class="vn-text truncate text-sm font-semibold">Velutrin</span>
      </WindowTitleBar>
      <div class="flex flex-1 flex-col items-center justify-center gap-3 p-6">
        <div class="vn-empty-state w-full max-w-sm">{view}</div>
        {children}
      </div>
    </div>
  );
}
