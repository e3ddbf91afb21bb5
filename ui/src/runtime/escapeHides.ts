import { useEffect } from 'preact/hooks';
import { invokeCommand } from './bridge';

/**
 * Escape hides the page's window from anywhere in the page, before any field
 * sees the key: the back end hides it as the page's own close button does.
 * `whenRefused` runs when the back end cannot hide it.
 */
export function useEscapeHides(label: string, whenRefused: () => void = () => undefined): void {
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== 'Escape') return;
      event.preventDefault();
      event.stopPropagation();
      invokeCommand('hide_app_window', { label }).catch(whenRefused);
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
    // The fallback is read when the key comes; a new one needs no new listener.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [label]);
}
