import { describe, expect, it } from 'vitest';
import { desktopSystemOf } from '../../../ui/src/runtime/desktopSystem';

describe('desktopSystemOf the web view\'s user agent', () => {
  it.each([
    ['WebView2 on Windows 11', 'Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/131.0.0.0 Safari/537.36 Edg/131.0.0.0', 'windows'],
    ['WebKitGTK on a Linux desktop', 'Mozilla/5.0 (X11; Ubuntu; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.0 Safari/605.1.15', 'linux'],
    ['Chromium on Linux', 'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/131.0.0.0 Safari/537.36', 'linux'],
    ['nothing known: the product\'s own', 'Mozilla/5.0', 'windows'],
    ['empty', '', 'windows'],
  ] as const)('%s', (_name, userAgent, system) => {
    expect(desktopSystemOf(userAgent)).toBe(system);
  });
});
