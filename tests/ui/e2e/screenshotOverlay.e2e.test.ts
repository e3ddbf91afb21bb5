// The region overlay in Chromium against a stand-in host: selections drawn
// with recorded pointer paths, the rectangle each action sends in desktop
// pixels, the fences against late answers, and how it looks in every
// language and theme.
import { mkdirSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { beforeAll, describe, expect, it } from 'vitest';
import { TEXT_TABLES } from '../../../ui/src/i18n';
import { fillPlaceholders, lookupText } from '../../../ui/src/runtime/texts';
import { cutTexts, overlap } from './cutTexts';
import { defaultScript, eventually, StandInHost, useBrowserAndPages, type Script } from './standInHost';

const shots = process.env.UI_SCREENSHOT_DIR ?? join(tmpdir(), 'velutrin-ui-screenshots');
const shared = useBrowserAndPages();
let desktopJpeg = '';

// A desktop two displays wide whose left one lies left of the primary, shown
// on a page of half its size (a 200 % scale): every page pixel is two
// desktop pixels, and x starts at -1920.
const BOUNDS = { x: -1920, y: 0, width: 2560, height: 1440 };
const captureState = (id: number) => ({ capture_id: id, bounds: BOUNDS, window_scale_factor: 2 });

beforeAll(async () => {
  mkdirSync(shots, { recursive: true });
  // A frozen "desktop" picture: windows and text the selection can be seen over.
  const painter = await shared.browser().newPage();
  desktopJpeg = await painter.evaluate(() => {
    const canvas = document.createElement('canvas');
    canvas.width = 1280;
    canvas.height = 720;
    const g = canvas.getContext('2d')!;
    const sky = g.createLinearGradient(0, 0, 1280, 720);
    sky.addColorStop(0, '#1e3a8a');
    sky.addColorStop(1, '#0f766e');
    g.fillStyle = sky;
    g.fillRect(0, 0, 1280, 720);
    g.fillStyle = '#f8fafc';
    g.fillRect(180, 120, 560, 360);
    g.fillStyle = '#334155';
    g.fillRect(180, 120, 560, 32);
    g.fillStyle = '#0f172a';
    g.font = '28px sans-serif';
    g.fillText('Quarterly report', 210, 210);
    g.fillStyle = '#fde68a';
    g.fillRect(820, 300, 320, 220);
    return canvas.toDataURL('image/jpeg', 0.85).split(',')[1];
  });
  await painter.close();
});


function overlayScript(extra: Script = {}, general: Record<string, unknown> = {}): Script {
  return {
    ...defaultScript(general),
    get_region_capture_state: { value: captureState(5) },
    get_region_capture_background: { bytes: desktopJpeg },
    // The back end proposes the default name in the folder Save writes to.
    get_default_screenshot_filename: { value: '/home/me/Shots/Screenshot 2026-12-17 081500.png' },
    cancel_region_capture: { value: null },
    capture_region_and_open_editor: { value: null },
    capture_region_and_copy_to_clipboard: { value: null },
    capture_region_and_save_to_disk: (args) => ({ value: String(args.path) }),
    ...extra,
  };
}

async function openOverlay(script: Script = overlayScript(), theme: 'light' | 'dark' = 'light') {
  const context = await shared.newContext({
    viewport: { width: 1280, height: 720 },
    colorScheme: theme,
    reducedMotion: 'reduce',
  });
  const host = await StandInHost.open(context, shared.url(), 'screenshot_overlay', script);
  await host.load();
  await host.page.locator('[data-view="screenshot_overlay"]').waitFor();
  await host.page.locator('.vn-screenshot-overlay-background').waitFor();
  return host;
}

/** Presses at the first point, passes through the others, releases at the last. */
async function drag(host: StandInHost, path: Array<[number, number]>, button: 'left' | 'right' = 'left') {
  const mouse = host.page.mouse;
  await mouse.move(path[0][0], path[0][1]);
  await mouse.down({ button });
  for (const [x, y] of path.slice(1)) await mouse.move(x, y, { steps: 3 });
  await mouse.up({ button });
}

const selectionBox = (host: StandInHost) =>
  host.page.evaluate(() => {
    const element = document.querySelector<HTMLElement>('.vn-screenshot-selection');
    if (!element) return null;
    const { left, top, width, height } = element.style;
    return [left, top, width, height].map((value) => Number.parseFloat(value));
  });

const statusText = (host: StandInHost) =>
  host.page.evaluate(() => document.querySelector('.vn-screenshot-hint [role="status"]')?.textContent ?? null);

// The hint keeps out of the way of what the user reads off the selection:
// its size and its buttons, wherever on the screen the selection lies.
describe('the hint beside the selection', () => {
  it.each([
    ['near the top-left corner', [[20, 20], [200, 140], [360, 260]]],
    ['over the whole top edge', [[4, 30], [600, 200], [1276, 300]]],
    ['near the bottom-left corner', [[30, 560], [200, 640], [400, 700]]],
    ['in the middle', [[400, 260], [600, 380], [800, 460]]],
  ] as const)('%s, in four languages, covers neither the size nor the buttons', async (_where, path) => {
    const host = await openOverlay();
    await drag(host, path.map(([x, y]) => [x, y] as [number, number]));
    await host.page.locator('.vn-screenshot-size-tag').waitFor();
    for (const language of ['en', 'ru', 'de', 'es'] as const) {
      await host.emit('app-language-changed', language);
      await eventually(async () => (await statusText(host)) === lookupText(TEXT_TABLES[language], 'screenshot.overlay.adjust'), language);
      expect(await overlap(host.page, '.vn-screenshot-hint', '.vn-screenshot-size-tag'), `${language}: hint over the size`).toBe(false);
      expect(await overlap(host.page, '.vn-screenshot-hint', '.vn-screenshot-confirm-group'), `${language}: hint over the buttons`).toBe(false);
    }
    await host.page.screenshot({ path: join(shots, `screenshot-overlay-hint-${_where.replace(/ /g, '-')}.png`) });
  });
});

describe('selection geometry with recorded pointer paths', () => {
  it('draws, resizes by a handle, moves, grabs an edge within 10 px and sends desktop pixels', async () => {
    const host = await openOverlay();
    // Drawn from bottom right to top left: the drawn form is normalised.
    await drag(host, [[600, 400], [500, 330], [300, 200]]);
    expect(await selectionBox(host)).toEqual([300, 200, 300, 200]);
    expect(await host.page.locator('.vn-screenshot-handle').count()).toBe(8);
    expect(await host.page.locator('.vn-screenshot-size-tag').textContent()).toBe('600 × 400');
    expect(await statusText(host)).toBe('Tweak the frame with the mouse, then press Edit.');
    expect(await host.page.locator('[data-view="screenshot_overlay"]').evaluate((e) => (e as HTMLElement).style.cursor)).toBe(
      'move',
    );

    // The top-left handle, grabbed 6 px off its point, moves only the top and left edges.
    await drag(host, [[306, 194], [340, 230], [356, 256]]);
    expect(await selectionBox(host)).toEqual([356, 256, 244, 144]);

    // A press inside moves the whole frame.
    await drag(host, [[450, 330], [430, 300], [400, 280]]);
    expect(await selectionBox(host)).toEqual([306, 206, 244, 144]);

    // 8 px right of the right edge still grabs it.
    await drag(host, [[558, 280], [620, 280], [650, 280]]);
    expect(await selectionBox(host)).toEqual([306, 206, 344, 144]);

    // A press 12 px outside starts a new selection.
    await drag(host, [[662, 350], [700, 380], [720, 400]]);
    expect(await selectionBox(host)).toEqual([662, 350, 58, 50]);

    await host.page.locator('.vn-screenshot-confirm-context').click();
    await eventually(() => host.callsOf('capture_region_and_open_editor').length === 1, 'edit');
    expect(host.callsOf('capture_region_and_open_editor')[0].args).toEqual({
      x: -1920 + 1324,
      y: 700,
      width: 116,
      height: 100,
      captureId: 5,
    });
    expect(await statusText(host)).toBe('Capturing…');
    expect(await host.page.locator('.vn-screenshot-confirm-context').isDisabled()).toBe(true);
    expect(host.pageErrors).toEqual([]);
  });

  it('a 9 × 200 selection is too small: a message and no command', async () => {
    const host = await openOverlay();
    await drag(host, [[100, 100], [105, 200], [109, 300]]);
    await host.page.locator('.vn-screenshot-confirm-context').click();
    await eventually(async () => (await statusText(host)) === 'Selection is too small', 'too small');
    expect(host.names().filter((name) => name.startsWith('capture_region'))).toEqual([]);
    expect(await host.page.locator('.vn-screenshot-confirm-context').isEnabled()).toBe(true);
  });

  it('a click leaves a zero-size frame with the tool bar, and the actions call it too small', async () => {
    const host = await openOverlay();
    await drag(host, [[400, 300]]);
    expect(await selectionBox(host)).toBeNull();
    await host.page.locator('.vn-screenshot-confirm-group').waitFor();
    await host.page.keyboard.press('Enter');
    await eventually(async () => (await statusText(host)) === 'Selection is too small', 'too small');
  });
});

describe('fences and keys', () => {
  it('ignores an older capture, and a newer one resets the page and takes its own background', async () => {
    const host = await openOverlay();
    await drag(host, [[100, 100], [300, 300]]);
    await host.emit('screenshot-overlay-opened', captureState(4));
    await host.emit('screenshot-overlay-opened', captureState(5));
    expect(await selectionBox(host)).toEqual([100, 100, 200, 200]);

    // The background of capture 6 is held; capture 7 arrives meanwhile.
    host.setAnswer('get_region_capture_background', { hold: true });
    await host.emit('screenshot-overlay-opened', captureState(6));
    await eventually(() => host.heldIds().length === 1, 'background of 6 asked');
    expect(await selectionBox(host)).toBeNull();
    expect(await host.page.locator('.vn-screenshot-overlay-background').count()).toBe(0);
    await host.emit('screenshot-overlay-opened', captureState(7));
    await eventually(() => host.heldIds().length === 2, 'background of 7 asked');
    const [forSix, forSeven] = host.heldIds();
    await host.release(forSeven, { bytes: desktopJpeg });
    await host.page.locator('.vn-screenshot-overlay-background').waitFor();
    const shown = await host.page.locator('.vn-screenshot-overlay-background').getAttribute('src');
    await host.release(forSix, { bytes: desktopJpeg });
    await host.page.waitForTimeout(50);
    expect(await host.page.locator('.vn-screenshot-overlay-background').getAttribute('src')).toBe(shown);
    const asked = host.callsOf('get_region_capture_background').map((call) => call.args.captureId);
    expect(asked).toEqual([5, 6, 7]);

    await drag(host, [[100, 100], [300, 300]]);
    await host.page.keyboard.press('Enter');
    await eventually(() => host.callsOf('capture_region_and_open_editor').length === 1, 'edit');
    expect(host.callsOf('capture_region_and_open_editor')[0].args.captureId).toBe(7);
  });

  it('holding Escape cancels once; a failed cancel shows the failure and frees the page', async () => {
    const host = await openOverlay(overlayScript({ cancel_region_capture: { error: 'window gone' } }));
    await host.page.keyboard.down('Escape');
    await host.page.keyboard.down('Escape');
    await host.page.keyboard.down('Escape');
    await host.page.keyboard.up('Escape');
    await eventually(async () => (await statusText(host)) === 'Capture failed', 'failed');
    expect(host.callsOf('cancel_region_capture').map((call) => call.args)).toEqual([{ captureId: 5 }]);
    expect(await host.page.locator('[data-view="screenshot_overlay"]').getAttribute('aria-busy')).toBe('false');
  });

  it('Enter on the focused To clipboard button copies instead of opening the editor', async () => {
    const host = await openOverlay();
    await drag(host, [[200, 150], [400, 350]]);
    await host.page.locator('.vn-screenshot-copy-quiet').nth(1).focus();
    await host.page.keyboard.press('Enter');
    await eventually(() => host.callsOf('capture_region_and_copy_to_clipboard').length === 1, 'copy');
    expect(host.callsOf('capture_region_and_copy_to_clipboard')[0].args).toEqual({
      x: -1520,
      y: 300,
      width: 400,
      height: 400,
      captureId: 5,
    });
    expect(host.callsOf('capture_region_and_open_editor')).toEqual([]);
  });

  it('a right click cancels and the context menu is suppressed', async () => {
    const host = await openOverlay();
    const prevented = await host.page.evaluate(() => {
      const event = new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: 50, clientY: 50 });
      document.querySelector('[data-view="screenshot_overlay"]')!.dispatchEvent(event);
      return event.defaultPrevented;
    });
    expect(prevented).toBe(true);
    await eventually(() => host.callsOf('cancel_region_capture').length === 1, 'cancel');
    expect(await host.page.locator('[data-view="screenshot_overlay"]').getAttribute('aria-busy')).toBe('true');
  });
});

describe('save as', () => {
  it('a cancelled dialog brings the window back on top with the focus, keeps the frame, and shows no failure', async () => {
    const host = await openOverlay(
      overlayScript({
        'window.save_file': { value: null },
      }),
    );
    await drag(host, [[200, 150], [400, 350]]);
    await host.page.locator('.vn-screenshot-copy-quiet').first().click();
    await eventually(() => host.callsOf('window.set_focus').length === 1, 'focus back');
    const windowCalls = host.calls.filter((call) => call.kind === 'window' && call.name !== 'window.set_shadow' && call.name !== 'window.set_background_color');
    expect(windowCalls.map((call) => [call.name, call.args])).toEqual([
      ['window.set_always_on_top', { alwaysOnTop: false }],
      // The dialog opens where the back end proposes: in the screenshot folder.
      ['window.save_file', { title: 'Save as…', defaultPath: '/home/me/Shots/Screenshot 2026-12-17 081500.png', filters: [{ name: 'PNG', extensions: ['png'] }] }],
      ['window.set_always_on_top', { alwaysOnTop: true }],
      ['window.set_focus', {}],
    ]);
    await eventually(() => host.page.locator('.vn-screenshot-confirm-context').isEnabled(), 'buttons enabled');
    expect(await selectionBox(host)).toEqual([200, 150, 200, 200]);
    expect(await statusText(host)).not.toBe('Capture failed');
    expect(host.callsOf('capture_region_and_save_to_disk')).toEqual([]);
    expect(host.refused, 'commands the program refuses its pages').toEqual([]);
  });

  it('a chosen path goes to the back end with the rectangle; a failure brings the window back', async () => {
    const host = await openOverlay(
      overlayScript({
        'window.save_file': { value: '/home/user/Pictures/shot $&.png' },
        // The capture itself failed: the back end's crop refused it.
        capture_region_and_save_to_disk: { error: 'Selection is outside captured desktop' },
      }),
    );
    await drag(host, [[200, 150], [400, 350]]);
    await host.page.locator('.vn-screenshot-copy-quiet').first().click();
    await eventually(async () => (await statusText(host)) === 'Capture failed', 'failed');
    expect(host.callsOf('capture_region_and_save_to_disk')[0].args).toEqual({
      x: -1520,
      y: 300,
      width: 400,
      height: 400,
      captureId: 5,
      path: '/home/user/Pictures/shot $&.png',
    });
    await eventually(() => host.callsOf('window.set_focus').length === 1, 'focus back');
    expect(host.callsOf('window.set_always_on_top').map((call) => call.args.alwaysOnTop)).toEqual([false, true]);
    expect(await host.page.locator('.vn-screenshot-confirm-context').isEnabled()).toBe(true);
  });
});

describe('a failed save', () => {
  it('says that the save failed and why, in the page\'s language, and keeps the frame for another try', async () => {
    const reason = 'cannot create a file next to /home/user/Pictures/locked/shot.png: Operation not permitted';
    const host = await openOverlay(
      overlayScript({
        'window.save_file': { value: '/home/user/Pictures/locked/shot.png' },
        capture_region_and_save_to_disk: { error: `Failed to save screenshot: ${reason}` },
      }),
    );
    await drag(host, [[200, 150], [400, 350]]);
    await host.page.locator('.vn-screenshot-copy-quiet').first().click();
    const english = lookupText(TEXT_TABLES.en, 'screenshot.editor.saveFailedBecause')!.replace('{reason}', () => reason);
    await eventually(async () => (await statusText(host)) === english, 'the reason');
    expect(english).toBe(`Save failed: ${reason}`);
    expect(await cutTexts(host.page, '.vn-screenshot-hint [role="status"]')).toEqual([]);
    for (const language of ['ru', 'de', 'es'] as const) {
      await host.emit('app-language-changed', language);
      // The program's own words in the page's language; the file and the system's reason as they came.
      const step = fillPlaceholders(lookupText(TEXT_TABLES[language], 'common.fileFailure.createNextTo')!, {
        file: '/home/user/Pictures/locked/shot.png',
        reason: 'Operation not permitted',
      });
      const told = lookupText(TEXT_TABLES[language], 'screenshot.editor.saveFailedBecause')!.replace('{reason}', () => step);
      await eventually(async () => (await statusText(host)) === told, language);
    }
    await host.page.screenshot({ path: join(shots, 'screenshot-overlay-save-failed-es.png') });
    expect(await selectionBox(host)).toEqual([200, 150, 200, 200]);
    await eventually(() => host.page.locator('.vn-screenshot-confirm-context').isEnabled(), 'buttons enabled');
  });
});

describe('the look', () => {
  // One page per theme; the language is switched as the back end switches it,
  // which also shows that the status line follows the language.
  it.each(['light', 'dark'] as const)('%s theme in four languages: a frame near the bottom with its tool bar above', async (theme) => {
    const host = await openOverlay(overlayScript({}, { theme }), theme);
    await eventually(async () => (await host.page.evaluate(() => document.documentElement.dataset.theme)) === theme, theme);
    await drag(host, [[260, 470], [480, 560], [700, 670]]);
    for (const language of ['en', 'ru', 'de', 'es'] as const) {
      await host.emit('app-language-changed', language);
      const adjust = lookupText(TEXT_TABLES[language], 'screenshot.overlay.adjust');
      await eventually(async () => (await statusText(host)) === adjust, `${language} status`);
      const toolbar = await host.page.locator('.vn-screenshot-confirm-group').boundingBox();
      expect(toolbar!.y + toolbar!.height).toBeLessThanOrEqual(470);
      expect(toolbar!.x + toolbar!.width).toBeLessThanOrEqual(700 + 1);
      // Every button shows its whole label on one line.
      const clipped = await host.page.evaluate(() =>
        [...document.querySelectorAll('.vn-screenshot-confirm-group button')].some((b) => b.scrollWidth > b.clientWidth),
      );
      expect(clipped).toBe(false);
      writeFileSync(join(shots, `screenshot-overlay-${theme}-${language}.png`), await host.page.screenshot());
    }
    expect(host.pageErrors).toEqual([]);
  });
});
