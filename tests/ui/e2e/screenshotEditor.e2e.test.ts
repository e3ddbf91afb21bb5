// The screenshot editor in Chromium against a stand-in host: captures taken
// from every channel into tabs, marks drawn with the mouse and read back from
// the exported PNG, crop and undo, OCR text mode, copy and save, and how it
// looks in both themes and four languages.
import { mkdirSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { beforeAll, describe, expect, it } from 'vitest';
import { TEXT_TABLES } from '../../../ui/src/i18n';
import { cutTexts, wrappedTexts } from './cutTexts';
import { fillPlaceholders, lookupText, type TextTable } from '../../../ui/src/runtime/texts';
import { defaultScript, eventually, StandInHost, useBrowserAndPages, type Script } from './standInHost';

const shots = process.env.UI_SCREENSHOT_DIR ?? join(tmpdir(), 'velutrin-ui-screenshots');
const shared = useBrowserAndPages();
let picturePng = '';
const IMAGE = { w: 640, h: 400 };

interface Meta {
  capture_id: number;
  width: number;
  height: number;
  captured_at_ms: number;
}
const meta = (id: number, at = Date.UTC(2026, 11, 17, 8, 15, id)): Meta => ({
  capture_id: id,
  width: IMAGE.w,
  height: IMAGE.h,
  captured_at_ms: at,
});

beforeAll(async () => {
  mkdirSync(shots, { recursive: true });
  // A captured "window": a title bar, a paragraph of text and a chart block.
  const painter = await shared.browser().newPage();
  picturePng = await painter.evaluate(({ w, h }) => {
    const canvas = document.createElement('canvas');
    canvas.width = w;
    canvas.height = h;
    const g = canvas.getContext('2d')!;
    g.fillStyle = '#f8fafc';
    g.fillRect(0, 0, w, h);
    g.fillStyle = '#334155';
    g.fillRect(0, 0, w, 36);
    g.fillStyle = '#0f172a';
    g.font = '28px sans-serif';
    g.fillText('Quarterly report', 40, 110);
    g.fillText('Second line', 40, 160);
    g.fillStyle = '#22c55e';
    g.fillRect(420, 220, 160, 140);
    return canvas.toDataURL('image/png').split(',')[1];
  }, IMAGE);
  await painter.close();
});


/** A back end holding pending captures, answering as the real one does. */
function editorScript(pending: Meta[], extra: Script = {}, general: Record<string, unknown> = {}): Script {
  const find = (args: Record<string, unknown>) => pending.find((one) => one.capture_id === Number(args.expectedCaptureId));
  return {
    ...defaultScript(general),
    pending_screenshot_metas: () => ({ value: pending }),
    pending_screenshot_meta_by_id: (args) => ({ value: find(args) ?? null }),
    take_pending_screenshot_png: (args) => (find(args) ? { bytes: picturePng } : { error: 'No pending screenshot' }),
    take_pending_screenshot_png_base64: (args) => (find(args) ? { value: picturePng } : { error: 'No pending screenshot' }),
    clear_pending_screenshot_capture: (args) => {
      const at = pending.findIndex((one) => one.capture_id === Number(args.captureId));
      if (at >= 0) pending.splice(at, 1);
      return { value: null };
    },
    clear_pending_screenshot_image: () => {
      pending.splice(0);
      return { value: null };
    },
    get_windows_ocr_support: { value: { supported: true } },
    copy_screenshot_to_clipboard: { value: null },
    copy_text_to_clipboard: { value: null },
    // The back end proposes the default name in the folder Save writes to.
    get_default_screenshot_filename: { value: 'C:\\Users\\me\\Pictures\\Velutrin\\Screenshot 2026-12-17 081500.png' },
    save_screenshot: { value: 'C:\\Users\\me\\Pictures\\Screenshots\\shot.png' },
    ...extra,
  };
}

async function openEditor(
  script: Script,
  options: { theme?: 'light' | 'dark'; before?: string; size?: { width: number; height: number } } = {},
) {
  const theme = options.theme ?? 'light';
  const viewport = options.size ?? { width: 1100, height: 760 };
  const context = await shared.newContext({ viewport, colorScheme: theme, reducedMotion: 'reduce' });
  const host = await StandInHost.open(context, shared.url(), 'screenshot_editor', script);
  if (options.before) await host.page.addInitScript(options.before);
  await host.load();
  await host.page.locator('[data-view="screenshot_editor"]').waitFor();
  return host;
}

const canvasShown = (host: StandInHost) => host.page.locator('canvas.vn-screenshot-canvas').waitFor();

/** Page coordinates of an image pixel on the fitted canvas. */
async function pageAt(host: StandInHost, x: number, y: number): Promise<[number, number]> {
  const box = (await host.page.locator('canvas.vn-screenshot-canvas').boundingBox())!;
  const shown = await host.page.locator('[data-role="size-badge"]').textContent();
  const [w, h] = shown!.split(': ')[1].split(':').map(Number);
  return [box.x + (x * box.width) / w, box.y + (y * box.height) / h];
}

async function drag(host: StandInHost, from: [number, number], to: [number, number]) {
  const a = await pageAt(host, ...from);
  const b = await pageAt(host, ...to);
  await host.page.mouse.move(a[0], a[1]);
  await host.page.mouse.down();
  await host.page.mouse.move((a[0] + b[0]) / 2, (a[1] + b[1]) / 2, { steps: 2 });
  await host.page.mouse.move(b[0], b[1], { steps: 2 });
  await host.page.mouse.up();
}

/** Decodes a base64 PNG in the page: its size and the colours at some points. */
async function pixelsOf(host: StandInHost, png: string, points: Array<[number, number]>) {
  return host.page.evaluate(
    async ({ png, points }) => {
      const image = new Image();
      image.src = `data:image/png;base64,${png}`;
      await image.decode();
      const canvas = document.createElement('canvas');
      canvas.width = image.naturalWidth;
      canvas.height = image.naturalHeight;
      const g = canvas.getContext('2d')!;
      g.drawImage(image, 0, 0);
      const colours = points.map(([x, y]) => [...g.getImageData(x, y, 1, 1).data.slice(0, 3)]);
      return { width: image.naturalWidth, height: image.naturalHeight, colours };
    },
    { png, points },
  );
}

async function copiedPng(host: StandInHost): Promise<string> {
  const before = host.callsOf('copy_screenshot_to_clipboard').length;
  await host.page.locator('[data-role="copy"]').click();
  await eventually(() => host.callsOf('copy_screenshot_to_clipboard').length === before + 1, 'copy');
  return String(host.callsOf('copy_screenshot_to_clipboard')[before].args.imagePngBase64);
}

const messageText = (host: StandInHost) => host.page.locator('[data-role="message"]').textContent();

/** How wide the element is drawn inside the window, in CSS pixels. */
const visibleWidth = (host: StandInHost, selector: string) =>
  host.page.evaluate((selector) => {
    const box = document.querySelector(selector)?.getBoundingClientRect();
    return box ? Math.max(0, Math.min(box.right, window.innerWidth) - Math.max(box.left, 0)) : 0;
  }, selector);

// The least the picture is drawn at in any window: a quarter of the
// smallest window's width, so the user still sees what the shot holds.
const LEAST_PICTURE = { width: 120, height: 75 };

/** The picture as drawn: its size, and whether it lies wholly inside the window. */
const pictureShown = (host: StandInHost) =>
  host.page.evaluate(() => {
    const box = document.querySelector('canvas.vn-screenshot-canvas')?.getBoundingClientRect();
    if (!box) return { width: 0, height: 0, inside: false };
    const inside = box.left >= -0.5 && box.top >= -0.5 && box.right <= window.innerWidth + 0.5 && box.bottom <= window.innerHeight + 0.5;
    return { width: Math.round(box.width), height: Math.round(box.height), inside };
  });
const pictureVisible = async (host: StandInHost) => {
  const shown = await pictureShown(host);
  return shown.inside && shown.width >= LEAST_PICTURE.width && shown.height >= LEAST_PICTURE.height;
};

/** The texts of the matched elements that lie partly outside the window. */
const outsideWindow = (host: StandInHost, selector: string) =>
  host.page.evaluate(
    (selector) =>
      [...document.querySelectorAll<HTMLElement>(selector)]
        .filter((element) => {
          const box = element.getBoundingClientRect();
          return box.left < 0 || box.top < 0 || box.right > window.innerWidth + 0.5 || box.bottom > window.innerHeight + 0.5;
        })
        .map((element) => element.textContent ?? ''),
    selector,
  );
const tabIds = (host: StandInHost) =>
  host.page.locator('[data-tab-id]').evaluateAll((chips) => chips.map((chip) => (chip as HTMLElement).dataset.tabId));
const RED = [239, 68, 68];
const BLUE = [59, 130, 246];
const PAPER = [248, 250, 252];

describe('tabs and capture intake', () => {
  it('takes an item queued before load, sorts tabs by capture time, and keeps a closed tab closed', async () => {
    const pending = [meta(5, 5000), meta(4, 4000)];
    const inline = { payload: meta(1, 1000), imageUrl: `data:image/png;base64,${picturePng}` };
    // The back end's script can run before the page's own: the item waits in the queue.
    const host = await openEditor(editorScript(pending), {
      before: `window.__velutrinScreenshotQueue = [${JSON.stringify(inline)}];`,
    });
    await canvasShown(host);
    // Captures 5 and then the older 4 arrive; the row sorts by capture time.
    await host.emit('screenshot-region-selected', meta(5, 5000));
    await host.emit('screenshot-editor-opened', 4);
    await eventually(async () => (await tabIds(host)).length === 3, 'three tabs');
    expect(await tabIds(host)).toEqual(['5:5000:640x400', '4:4000:640x400', '1:1000:640x400']);
    expect(await host.page.evaluate(() => (window as unknown as { __velutrinScreenshotQueue: unknown[] }).__velutrinScreenshotQueue.length)).toBe(0);

    await host.page.locator('[data-tab-id="4:4000:640x400"] [data-role="close-tab"]').click();
    expect(host.callsOf('clear_pending_screenshot_capture').map((call) => call.args)).toEqual([{ captureId: 4 }]);
    pending.push(meta(4, 4000)); // still listed by a slow back end
    await host.emit('screenshot-editor-sync', null);
    await host.emit('screenshot-editor-opened', 4);
    await new Promise((resolve) => setTimeout(resolve, 800));
    expect(await tabIds(host)).toEqual(['5:5000:640x400', '1:1000:640x400']);

    await host.page.locator('[data-role="close-all"]').click();
    await eventually(async () => (await host.page.locator('[data-role="load-message"]').textContent()) === 'No screenshot to show', 'empty');
    expect(host.callsOf('clear_pending_screenshot_image')).toHaveLength(1);
    expect(host.pageErrors).toEqual([]);
  });

  it('Escape hides the window, but first ends a crop', async () => {
    const host = await openEditor(editorScript([meta(2)]));
    await canvasShown(host);
    await host.page.locator('[data-role="crop"]').click();
    await host.page.locator('.vn-screenshot-crop-handle').first().waitFor();
    await host.page.keyboard.press('Escape');
    expect(await host.page.locator('.vn-screenshot-crop-handle').count()).toBe(0);
    expect(host.callsOf('hide_app_window')).toEqual([]);
    await host.page.keyboard.press('Escape');
    await eventually(() => host.callsOf('hide_app_window').length === 1, 'hidden');
    expect(host.callsOf('hide_app_window')[0].args).toEqual({ label: 'screenshot_editor' });
  });
});

describe('marks, crop and undo', () => {
  it('draws marks, selects the one on top, deletes it only outside text fields, and exports them', async () => {
    const host = await openEditor(editorScript([meta(3)]));
    await canvasShown(host);
    await host.page.locator('[data-tool="rect"]').click();
    await drag(host, [100, 200], [200, 260]);
    await host.page.locator('[data-color="#3b82f6"]').click();
    await drag(host, [150, 230], [250, 290]);
    await host.page.locator('[data-tool="arrow"]').click();
    await drag(host, [300, 300], [380, 300]);

    // The blue rectangle was drawn after the red one: a press where both lie takes it.
    await host.page.locator('[data-tool="select"]').click();
    const overlap = await pageAt(host, 175, 245);
    await host.page.mouse.click(overlap[0], overlap[1]);
    await host.page.locator('select').focus();
    await host.page.keyboard.press('Delete');
    let png = await copiedPng(host);
    let read = await pixelsOf(host, png, [[100, 230], [250, 270], [300, 300], [376, 300]]);
    expect(read.colours).toEqual([RED, BLUE, BLUE, BLUE]);

    await host.page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());
    await host.page.keyboard.press('Delete');
    png = await copiedPng(host);
    read = await pixelsOf(host, png, [[100, 230], [250, 270], [150, 230]]);
    expect(read).toEqual({ width: 640, height: 400, colours: [RED, PAPER, PAPER] });
    expect(host.pageErrors).toEqual([]);
  });

  it('crops by dragging a corner, moves the marks with it, and Undo brings the whole picture back', async () => {
    const host = await openEditor(editorScript([meta(3)]));
    await canvasShown(host);
    await host.page.locator('[data-tool="rect"]').click();
    await drag(host, [150, 80], [200, 120]);
    const badge = host.page.locator('[data-role="size-badge"]');
    expect(await badge.textContent()).toBe('Size: 640:400');

    await host.page.locator('[data-role="crop"]').click();
    expect(await host.page.locator('.vn-screenshot-crop-handle').count()).toBe(8);
    await drag(host, [2, 2], [100, 50]);
    expect(await badge.textContent()).toBe('Size: 540:350');
    await host.page.locator('[data-role="apply-crop"]').click();
    await eventually(async () => (await host.page.locator('.vn-screenshot-crop-handle').count()) === 0, 'crop applied');
    expect(await badge.textContent()).toBe('Size: 540:350');
    let read = await pixelsOf(host, await copiedPng(host), [[50, 45], [75, 150]]);
    expect(read.width).toBe(540);
    expect(read.colours).toEqual([RED, PAPER]);

    await host.page.locator('[data-role="undo"]').click();
    await eventually(async () => (await badge.textContent()) === 'Size: 640:400', 'undone');
    read = await pixelsOf(host, await copiedPng(host), [[150, 100], [520, 300]]);
    expect(read.width).toBe(640);
    expect(read.colours[0]).toEqual(RED);
    expect(read.colours[1]).toEqual([34, 197, 94]);
    // The shown canvas has the full picture's shape again.
    const box = (await host.page.locator('canvas.vn-screenshot-canvas').boundingBox())!;
    expect(box.width / box.height).toBeCloseTo(640 / 400, 1);
    expect(host.pageErrors).toEqual([]);
  });
});

const OCR_ANSWER = {
  text: 'Quarterly report\nSecond line',
  lines: [
    { text: 'Quarterly report', bounds: { x: 38, y: 86, width: 220, height: 32 } },
    {
      text: '',
      words: [
        { text: 'Second', bounds: { x: 38, y: 136, width: 95, height: 32 } },
        { text: 'line', bounds: { x: 140, y: 136, width: 50, height: 32 } },
      ],
    },
    { text: 'unplaced', words: [] },
  ],
};

describe('OCR', () => {
  it('tells why the button is off: support unknown, then unsupported', async () => {
    const host = await openEditor(editorScript([meta(3)], { get_windows_ocr_support: { hold: true } }));
    await canvasShown(host);
    const button = host.page.locator('[data-role="ocr"]');
    expect(await button.getAttribute('title')).toBe('Checking OCR support…');
    expect(await button.isDisabled()).toBe(true);
    const held = host.callsOf('get_windows_ocr_support')[0];
    await host.release(held.id, { value: { supported: false } });
    await eventually(async () => (await button.getAttribute('title')) === 'OCR unavailable on this PC', 'unavailable');
    expect(await button.isDisabled()).toBe(true);
  });

  it('text mode: boxes and text blocks, a second press leaves it, a third needs no new call; a selection is copied', async () => {
    const host = await openEditor(editorScript([meta(3)], { ocr_screenshot_png_base64: { value: OCR_ANSWER } }));
    await canvasShown(host);
    const button = host.page.locator('[data-role="ocr"]');
    await eventually(() => button.isEnabled(), 'ocr ready');
    await button.click();
    await host.page.locator('.vn-screenshot-text-block').first().waitFor();
    expect(await host.page.locator('.vn-screenshot-text-block').allTextContents()).toEqual(['Quarterly report', 'Second line']);
    expect(await host.page.locator('[data-tool="rect"]').isDisabled()).toBe(true);

    const blocks = host.page.locator('.vn-screenshot-text-block');
    const first = (await blocks.nth(0).boundingBox())!;
    const second = (await blocks.nth(1).boundingBox())!;
    await host.page.mouse.move(first.x + 1, first.y + first.height / 2);
    await host.page.mouse.down();
    await host.page.mouse.move(second.x + second.width - 1, second.y + second.height / 2, { steps: 4 });
    await host.page.mouse.up();
    await eventually(() => host.callsOf('copy_text_to_clipboard').length === 1, 'text copied');
    expect(String(host.callsOf('copy_text_to_clipboard')[0].args.text)).toMatch(/^Quarterly report\s+Second line$/);
    expect(await messageText(host)).toBe('OCR text copied');

    await button.click();
    expect(await host.page.locator('.vn-screenshot-text-block').count()).toBe(0);
    expect(await host.page.locator('[data-tool="rect"]').isEnabled()).toBe(true);
    await button.click();
    await host.page.locator('.vn-screenshot-text-block').first().waitFor();
    expect(host.callsOf('ocr_screenshot_png_base64')).toHaveLength(1);
  });

  it.each([
    { width: 1100, height: 760 },
    { width: 480, height: 400 },
  ])('at $width×$height each line\'s selectable text spans its box, as the text in the picture does', async (size) => {
    const host = await openEditor(editorScript([meta(3)], { ocr_screenshot_png_base64: { value: OCR_ANSWER } }), { size });
    await canvasShown(host);
    const button = host.page.locator('[data-role="ocr"]');
    await eventually(() => button.isEnabled(), 'ocr ready');
    await button.click();
    await host.page.locator('.vn-screenshot-text-block').first().waitFor();
    const spans = await host.page.evaluate(() =>
      [...document.querySelectorAll<HTMLElement>('.vn-screenshot-text-block')].map((block) => {
        const range = document.createRange();
        range.selectNodeContents(block);
        const text = range.getBoundingClientRect();
        const box = block.getBoundingClientRect();
        return { line: block.textContent, left: text.left - box.left, right: box.right - text.right };
      }),
    );
    expect(spans).toHaveLength(2);
    for (const span of spans) {
      expect(Math.abs(span.left), `${span.line}: from the box's left edge`).toBeLessThanOrEqual(1);
      expect(Math.abs(span.right), `${span.line}: to the box's right edge`).toBeLessThanOrEqual(1);
    }
    writeFileSync(join(shots, `screenshot-editor-ocr-text-${size.width}x${size.height}.png`), await host.page.screenshot());
  });

  it('reads the cropped picture without marks; no text found says so; Undo waits for OCR', async () => {
    const host = await openEditor(editorScript([meta(3)], { ocr_screenshot_png_base64: { hold: true } }));
    await canvasShown(host);
    await host.page.locator('[data-tool="rect"]').click();
    await drag(host, [420, 220], [500, 300]);
    await host.page.locator('[data-role="crop"]').click();
    await drag(host, [638, 398], [600, 380]);
    await host.page.locator('[data-role="apply-crop"]').click();
    await eventually(async () => (await host.page.locator('[data-role="size-badge"]').textContent()) === 'Size: 600:380', 'cropped');

    await eventually(() => host.page.locator('[data-role="ocr"]').isEnabled(), 'ocr ready');
    await host.page.locator('[data-role="ocr"]').click();
    await eventually(() => host.callsOf('ocr_screenshot_png_base64').length === 1, 'ocr asked');
    expect(await host.page.locator('[data-role="undo"]').isDisabled()).toBe(true);
    const sent = host.callsOf('ocr_screenshot_png_base64')[0];
    const read = await pixelsOf(host, String(sent.args.imagePngBase64), [[420, 260]]);
    expect([read.width, read.height]).toEqual([600, 380]);
    expect(read.colours).toEqual([[34, 197, 94]]);

    await host.release(sent.id, { value: { text: '  ', lines: [] } });
    await eventually(async () => (await host.page.locator('[data-role="ocr-status"]').textContent()) === 'No text found', 'empty');
    expect(await host.page.locator('.vn-screenshot-text-block').count()).toBe(0);
    expect(await host.page.locator('[data-role="undo"]').isEnabled()).toBe(true);
  });
});

describe('copy and save', () => {
  it('a cancelled Save as shows nothing; a failed copy says so; a saved path shows literally through a language change', async () => {
    const path = 'C:\\Users\\me\\Pictures\\a $& b $1.png';
    const host = await openEditor(
      editorScript([meta(3)], {
        'window.save_file': { value: null },
        copy_screenshot_to_clipboard: { error: 'clipboard busy' },
        save_screenshot: { value: path },
      }),
    );
    await canvasShown(host);
    await host.page.locator('[data-role="save-as"]').click();
    await eventually(() => host.callsOf('window.save_file').length === 1, 'dialog');
    expect(host.callsOf('window.save_file')[0].args).toEqual({
      title: 'Save as…',
      // The dialog opens where the back end proposes: in the folder Save writes to.
      defaultPath: 'C:\\Users\\me\\Pictures\\Velutrin\\Screenshot 2026-12-17 081500.png',
      filters: [{ name: 'PNG', extensions: ['png'] }],
    });
    expect(host.refused, 'commands the program refuses its pages').toEqual([]);
    await eventually(() => host.page.locator('[data-role="save"]').isEnabled(), 'enabled');
    expect(await messageText(host)).toBe('');
    expect(host.callsOf('save_screenshot')).toEqual([]);

    await host.page.locator('[data-role="copy"]').click();
    await eventually(async () => (await messageText(host)) === 'Copy failed', 'copy failed');
    expect(await host.page.locator('[data-role="copy"]').isEnabled()).toBe(true);

    await host.page.locator('[data-role="save"]').click();
    await eventually(async () => (await messageText(host)) === `Saved to ${path}`, 'saved');
    expect(host.callsOf('save_screenshot')[0].args.path).toBeNull();
    await host.emit('app-language-changed', 'de');
    const german = lookupText(TEXT_TABLES.de, 'screenshot.editor.saved')!.replace('{path}', () => path);
    await eventually(async () => (await messageText(host)) === german, 'german');
  });
});

/** The back end's refusal of a settings folder that is not a full path. */
const folderRefusal = (folder: string) =>
  `Failed to save screenshot: the screenshot folder in Settings, "${folder}", is not a full path; choose a full path in Settings, Screenshots`;

describe('a failed save', () => {
  it('says why: a settings folder that is not a full path in the page\'s language, else the back end\'s reason', async () => {
    const folderRefused = folderRefusal('~user/Shots');
    const host = await openEditor(
      editorScript([meta(3)], {
        save_screenshot: { error: folderRefused },
        'window.save_file': { value: '/home/me/elsewhere.png' },
      }),
    );
    await canvasShown(host);
    await host.page.locator('[data-role="save"]').click();
    const english = lookupText(TEXT_TABLES.en, 'screenshot.editor.saveFolderNotFull')!.replace('{folder}', '~user/Shots');
    await eventually(async () => (await messageText(host)) === english, 'the reason');
    expect(english).toContain('not a full path: ~user/Shots');
    await host.emit('app-language-changed', 'ru');
    const russian = lookupText(TEXT_TABLES.ru, 'screenshot.editor.saveFolderNotFull')!.replace('{folder}', '~user/Shots');
    await eventually(async () => (await messageText(host)) === russian, 'russian');
    await host.emit('app-language-changed', 'en');
    await eventually(async () => (await messageText(host)) === english, 'english again');

    host.setAnswer('save_screenshot', { error: 'Failed to save screenshot: Permission denied' });
    await host.page.locator('[data-role="save-as"]').click();
    await eventually(async () => (await messageText(host)) === 'Save failed: Permission denied', 'the system\'s reason');
    expect(host.callsOf('save_screenshot')[1].args.path).toBe('/home/me/elsewhere.png');
  });
});

const ACTION_BUTTONS = '[data-role="close"], [data-role="save"], [data-role="save-as"], [data-role="copy"]';
// The window's own size, its smallest and a large one.
const EDITOR_SIZES = [
  { width: 720, height: 560 },
  { width: 480, height: 400 },
  { width: 1100, height: 760 },
] as const;

describe('a failed save at every size', () => {
  it.each(EDITOR_SIZES)('shows the picture, the whole reason and whole buttons inside the window at $width×$height in four languages', async (size) => {
    // Folders and files as users name them: long, with spaces.
    const folder = 'Pictures/Velutrin/Screenshots from the December 2026 project review';
    const file = '/home/anna-maria/Documents/Shared with the team/Quarterly reports 2026/velutrin-screenshot-2026-12-25-07-33-12.png';
    const folderRefused = folderRefusal(folder);
    const host = await openEditor(
      editorScript([meta(3)], {
        save_screenshot: { error: folderRefused },
        'window.save_file': { value: file },
      }),
      { size },
    );
    await canvasShown(host);
    const reasons = [
      { press: 'save', folder: true },
      { press: 'save-as', error: 'Failed to save screenshot: Permission denied' },
      // The program's own words come in the page's language, the file and the system's reason as they came.
      {
        press: 'save-as',
        error: `Failed to save screenshot: cannot create a file next to ${file}: Operation not permitted`,
        said: (table: TextTable) => fillPlaceholders(lookupText(table, 'common.fileFailure.createNextTo')!, { file, reason: 'Operation not permitted' }),
      },
    ];
    for (const language of ['en', 'ru', 'de', 'es'] as const) {
      await host.emit('app-language-changed', language);
      // Before any Save too, the picture is there to see.
      await eventually(() => pictureVisible(host), `${language} at ${size.width}×${size.height}: the picture before a Save`);
      for (const reason of reasons) {
        if (reason.error) host.setAnswer('save_screenshot', { error: reason.error });
        else host.setAnswer('save_screenshot', { error: folderRefused });
        await host.page.locator(`[data-role="${reason.press}"]`).click();
        const table = TEXT_TABLES[language];
        const expected = reason.folder
          ? lookupText(table, 'screenshot.editor.saveFolderNotFull')!.replace('{folder}', () => folder)
          : lookupText(table, 'screenshot.editor.saveFailedBecause')!.replace(
              '{reason}',
              () => reason.said?.(table) ?? reason.error!.slice('Failed to save screenshot: '.length),
            );
        await eventually(async () => (await messageText(host)) === expected, `${language}: ${expected}`);
        await eventually(() => host.page.locator('[data-role="save"]').isEnabled(), 'buttons back');
        const where = `${language} at ${size.width}×${size.height}: ${expected}`;
        expect(await cutTexts(host.page, '[data-role="message"]'), where).toEqual([]);
        expect(await visibleWidth(host, '[data-role="message"]'), where).toBeGreaterThan(0);
        expect(await outsideWindow(host, ACTION_BUTTONS), where).toEqual([]);
        expect(await wrappedTexts(host.page, ACTION_BUTTONS), where).toEqual([]);
        expect(await cutTexts(host.page, ACTION_BUTTONS), where).toEqual([]);
        expect(await pictureShown(host), `${where}: the picture, at least ${LEAST_PICTURE.width}×${LEAST_PICTURE.height} inside the window`).toEqual(
          expect.objectContaining({ inside: true }),
        );
        expect(await pictureVisible(host), `${where}: the picture is ${JSON.stringify(await pictureShown(host))}`).toBe(true);
      }
      await host.page.screenshot({ path: join(shots, `screenshot-editor-save-failed-${size.width}x${size.height}-${language}.png`) });
    }
    expect(host.pageErrors).toEqual([]);
  });
});

describe('the look', () => {
  const looks = (['light', 'dark'] as const).flatMap((theme) => EDITOR_SIZES.map((size) => ({ theme, ...size })));
  it.each(looks)('$theme theme at $width×$height in four languages', async ({ theme, width, height }) => {
    const host = await openEditor(
      editorScript([meta(7), meta(6)], { ocr_screenshot_png_base64: { value: OCR_ANSWER } }, { theme }),
      { theme, size: { width, height } },
    );
    await eventually(async () => (await tabIds(host)).length === 2, 'two tabs');
    await canvasShown(host);
    await host.page.locator('[data-tool="rect"]').click();
    await drag(host, [400, 200], [600, 380]);
    await host.page.locator('[data-tool="arrow"]').click();
    await drag(host, [300, 300], [410, 260]);
    await eventually(() => host.page.locator('[data-role="ocr"]').isEnabled(), 'ocr ready');
    await host.page.locator('[data-role="ocr"]').click();
    await host.page.locator('.vn-screenshot-text-block').first().waitFor();
    for (const language of ['en', 'ru', 'de', 'es'] as const) {
      await host.emit('app-language-changed', language);
      const title = lookupText(TEXT_TABLES[language], 'screenshot.editor.title');
      await eventually(async () => (await host.page.locator('.vn-chrome-title').textContent())?.includes(title!) ?? false, language);
      // Nothing in the tool or action rows is pushed outside the window.
      const where = `${theme} ${language} at ${width}×${height}`;
      expect(await outsideWindow(host, `[data-role="toolbar"] button, ${ACTION_BUTTONS}`), where).toEqual([]);
      expect(await wrappedTexts(host.page, ACTION_BUTTONS), where).toEqual([]);
      // Two tabs, two rows of tools and the text mode's note: the picture is still there to see.
      expect(await pictureVisible(host), `${where}: the picture is ${JSON.stringify(await pictureShown(host))}`).toBe(true);
      writeFileSync(join(shots, `screenshot-editor-${theme}-${width}x${height}-${language}.png`), await host.page.screenshot());
    }
    expect(host.pageErrors).toEqual([]);
  });
});
