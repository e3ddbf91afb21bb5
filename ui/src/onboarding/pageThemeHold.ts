import { applyTheme, resolveTheme } from '../runtime/theme';

const THEME_ATTRIBUTES = ['data-theme', 'data-theme-preference'];
const DARK_QUERY = '(prefers-color-scheme: dark)';

/**
 * Keeps the page on the look the user picked in the wizard. The page root
 * follows the stored theme (a settings read at start, the theme event), and
 * that read can land after the user's pick; nothing is stored before Finish,
 * so whatever moves the page's theme is undone here. `current` is read at
 * each change. Returns the operation that lets go.
 */
export function holdPageTheme(current: () => string): () => void {
  const root = document.documentElement;
  const reapplyIfMoved = () => {
    const wanted = current();
    const moved = root.getAttribute('data-theme-preference') !== wanted || root.getAttribute('data-theme') !== resolveTheme(wanted);
    if (moved) applyTheme(wanted);
  };
  const observer = new MutationObserver(reapplyIfMoved);
  observer.observe(root, { attributes: true, attributeFilter: THEME_ATTRIBUTES });
  // "system" follows the desktop's dark mode while the wizard is open.
  const media = typeof matchMedia === 'function' ? matchMedia(DARK_QUERY) : undefined;
  media?.addEventListener('change', reapplyIfMoved);
  applyTheme(current());
  return () => {
    observer.disconnect();
    media?.removeEventListener('change', reapplyIfMoved);
  };
}
