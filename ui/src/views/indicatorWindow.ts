import { useEffect } from 'preact/hooks';
import { currentWindow } from '../runtime/window';

const WINDOW_CLASS = 'capture-indicator-window';

/**
 * Makes the document a transparent, shadowless indicator window while the
 * view is shown. The window calls are refused by hosts that style indicator
 * windows themselves; their outcome does not matter.
 */
export function useIndicatorWindow(): void {
  useEffect(() => {
    document.documentElement.classList.add(WINDOW_CLASS);
    document.body.classList.add(WINDOW_CLASS);
    currentWindow.setShadow(false).catch(() => undefined);
    currentWindow.setBackgroundColor('#00000000').catch(() => undefined);
    return () => {
      document.documentElement.classList.remove(WINDOW_CLASS);
      document.body.classList.remove(WINDOW_CLASS);
    };
  }, []);
}
