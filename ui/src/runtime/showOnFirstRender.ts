import { useEffect } from 'preact/hooks';
import { currentWindow } from './window';

/**
 * Notice and voice pages ask to be shown and focused right after their first
 * render. Hosts that show these windows themselves refuse; that is fine.
 */
export function useShowOnFirstRender(): void {
  useEffect(() => {
    const timer = setTimeout(() => {
      currentWindow.show().then(() => currentWindow.setFocus()).catch(() => undefined);
    }, 0);
    return () => clearTimeout(timer);
  }, []);
}
