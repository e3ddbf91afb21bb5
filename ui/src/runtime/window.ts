import { hostConnection, type EventHandler } from './connection';
import { invokeCommand, type Unlisten } from './bridge';

export interface SaveDialogOptions {
  title?: string;
  defaultPath?: string;
  filters?: Array<{ name: string; extensions: string[] }>;
}

const operation = (op: string, args: Record<string, unknown> = {}) => hostConnection().windowOperation(op, args);

/**
 * The page's own window. The label comes from the host's hello message; the
 * operations are asked of the host, which grants them per window label and
 * refuses the rest like any failed call.
 */
export const currentWindow = {
  get label(): string {
    return hostConnection().windowLabel;
  },
  whenLabelKnown(): Promise<string> {
    return hostConnection().whenLabelKnown();
  },
  show: () => operation('show'),
  hide: () => operation('hide'),
  setFocus: () => operation('set_focus'),
  startDragging: () => operation('start_dragging'),
  setShadow: (shadow: boolean) => operation('set_shadow', { shadow }),
  setBackgroundColor: (color: string) => operation('set_background_color', { color }),
  setAlwaysOnTop: (alwaysOnTop: boolean) => operation('set_always_on_top', { alwaysOnTop }),
  /** The chosen path, or null when the user cancelled. */
  saveDialog: (options: SaveDialogOptions) =>
    operation('save_file', { ...options }).then((path) => (typeof path === 'string' ? path : null)),
  /** Events that reach this window's label (addressed and broadcast ones). */
  listen: (event: string, handler: EventHandler): Promise<Unlisten> =>
    Promise.resolve(hostConnection().listen(event, handler)),
  /** Told whether the window now has the focus, on each gain and loss. */
  onFocusChanged(handler: (focused: boolean) => void): Promise<Unlisten> {
    const gained = () => handler(true);
    const lost = () => handler(false);
    window.addEventListener('focus', gained);
    window.addEventListener('blur', lost);
    return Promise.resolve(() => {
      window.removeEventListener('focus', gained);
      window.removeEventListener('blur', lost);
    });
  },
};

/**
 * Hides the own window. The page's own hide is refused in every window, so
 * the back end's hide command is the fallback; settings and the screenshot
 * editor also need the back end's closing work, so they always call it.
 */
export async function hideCurrentWindow(): Promise<void> {
  const label = currentWindow.label;
  try {
    await currentWindow.hide();
  } catch {
    await invokeCommand('hide_app_window', { label }).catch(() => undefined);
    return;
  }
  if (label === 'settings' || label === 'screenshot_editor') {
    await invokeCommand('hide_app_window', { label }).catch(() => undefined);
  }
}
