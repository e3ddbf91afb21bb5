// Which desktop the pages run on, as their web view tells it: WebView2 names
// Windows, WebKitGTK names X11 and Linux. Texts that name a part of the
// system itself (where the start at sign-in is registered) follow it; the
// Windows build is the product, so anything unknown counts as Windows.
export type DesktopSystem = 'windows' | 'linux';

export function desktopSystemOf(userAgent: string): DesktopSystem {
  if (/\bWindows\b/.test(userAgent)) return 'windows';
  return /\b(Linux|X11)\b/.test(userAgent) ? 'linux' : 'windows';
}

/** The desktop of this page's web view. */
export const desktopSystem = (): DesktopSystem => desktopSystemOf(navigator.userAgent);
