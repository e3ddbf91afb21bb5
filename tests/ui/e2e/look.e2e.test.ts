// Pages as a user sees them: screenshots for a person to look at (kept in
// UI_SCREENSHOT_DIR), with checks that fail on a blank or unstyled page.
import { mkdirSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { beforeAll, describe, expect, it } from 'vitest';
import { defaultScript, eventually, StandInHost, useBrowserAndPages } from './standInHost';

const shots = process.env.UI_SCREENSHOT_DIR ?? join(tmpdir(), 'velutrin-ui-screenshots');
const shared = useBrowserAndPages();

beforeAll(() => {
  mkdirSync(shots, { recursive: true });
});

async function open(label: string, theme: string, language: string, viewport = { width: 720, height: 300 }) {
  const context = await shared.newContext({ viewport, reducedMotion: 'reduce' });
  const host = await StandInHost.open(context, shared.url(), label, defaultScript({ theme, ui_language: language }));
  await host.load();
  return { host, close: () => context.close() };
}

const SURFACE = { light: 'rgb(255, 255, 255)', dark: 'rgb(15, 23, 42)' } as const;
const CLOSE = { en: 'Close', ru: 'Закрыть', de: 'Schließen', es: 'Cerrar' } as const;

describe.each(['light', 'dark'] as const)('the title bar in the %s theme', (theme) => {
  it.each(['en', 'ru', 'de', 'es'] as const)('in %s', async (language) => {
    const { host, close } = await open('history', theme, language);
    await host.page.locator(`button[aria-label="${CLOSE[language]}"]`).waitFor();
    await eventually(async () => (await host.page.evaluate(() => document.documentElement.dataset.theme)) === theme, theme);
    const look = await host.page.evaluate(() => {
      const bar = getComputedStyle(document.querySelector('.vn-chrome')!);
      // The close button: the bar's last one.
      const button = getComputedStyle(document.querySelector('.vn-icon-btn:last-child')!);
      const icon = document.querySelector('.vn-icon-btn:last-child svg')!;
      return {
        bar: bar.backgroundColor,
        barDisplay: bar.display,
        buttonWidth: button.width,
        iconClass: icon.getAttribute('class'),
        iconHidden: icon.getAttribute('aria-hidden'),
        active: document.querySelectorAll('.vn-theme-btn--active').length,
      };
    });
    expect(look).toEqual({
      bar: SURFACE[theme],
      barDisplay: 'flex',
      buttonWidth: '32px',
      iconClass: 'lucide lucide-x',
      iconHidden: 'true',
      active: 1,
    });
    await host.page.waitForTimeout(300); // colour transitions after the theme is applied
    const png = await host.page.screenshot();
    writeFileSync(join(shots, `title-bar-${theme}-${language}.png`), png);
    expect(png.length).toBeGreaterThan(4000);
    await close();
  });
});

describe('the indicator orbs', () => {
  it.each([
    ['capture_indicator', { recording: true }, 'recording', 'rgb(52, 211, 153)'],
    ['capture_indicator', { starting: true }, 'starting', 'rgb(239, 68, 68)'],
    ['capture_indicator', { transcribing: true }, 'transcribing', 'rgb(250, 204, 21)'],
    ['startup_indicator', {}, 'startup', 'rgb(239, 68, 68)'],
  ])('%s %j draws a 28 px orb with its glow (%s)', async (label, flags, name, glow) => {
    const context = await shared.newContext({ viewport: { width: 56, height: 56 }, reducedMotion: 'reduce' });
    const host = await StandInHost.open(context, shared.url(), label, {
      ...defaultScript(),
      get_voice_status: { value: { recording: false, starting: false, transcribing: false, ...flags } },
    });
    await host.load();
    await eventually(async () => (await host.page.locator('.vn-capture-orb__core').evaluate((el) => getComputedStyle(el).boxShadow)).includes(glow), `the ${name} glow`);
    const orb = await host.page.locator('.vn-capture-orb').boundingBox();
    expect([orb?.width, orb?.height, orb?.x, orb?.y]).toEqual([28, 28, 14, 14]);
    const png = await host.page.screenshot({ omitBackground: true });
    writeFileSync(join(shots, `orb-${name}.png`), png);
    expect(png.length).toBeGreaterThan(800);
    await context.close();
  });
});
