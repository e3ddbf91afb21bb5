// The screenshot path against the program's own back end, on a virtual
// display the test paints with a known scene (a headed browser filling the
// screen): a region of it saved as PNG and read back pixel by pixel, a
// capture handed to the editor, marks drawn and saved, crop and undo, and
// text recognition of the rendered words.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { chromium } from 'playwright-core';
import { LoopbackSession, until } from './loopback_session.mjs';

const SCREEN = { width: 1920, height: 1080 };
const BLOCK = { left: 1100, top: 500, width: 400, height: 300, colour: [29, 78, 216] };
const WHITE = [255, 255, 255];
const RED = [239, 68, 68];

let session;
let scene;
let overlay;
let editor;
let decoder;
// Where the scene's page starts on the screen: below whatever the browser
// draws above its content.
let origin = { x: 0, y: 0 };

// The known screen: white, one line of large text, one blue block.
async function paintScreen() {
  const browser = await chromium.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: false,
    ignoreDefaultArgs: ['--enable-automation'],
    args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--kiosk', '--disable-infobars',
      '--window-position=0,0', `--window-size=${SCREEN.width},${SCREEN.height}`],
  });
  const page = await browser.newPage({ viewport: null });
  await page.setContent(`<body style="margin:0;background:#fff;overflow:hidden">
    <div style="position:absolute;left:200px;top:150px;font:bold 96px 'DejaVu Sans',sans-serif;color:#000">Quarterly report</div>
    <div style="position:absolute;left:${BLOCK.left}px;top:${BLOCK.top}px;width:${BLOCK.width}px;height:${BLOCK.height}px;background:rgb(${BLOCK.colour})"></div>
  </body>`);
  // Painted and shown: the window manager-less display needs a moment.
  await page.waitForTimeout(500);
  origin = await page.evaluate(() => ({
    x: window.screenX + window.outerWidth - window.innerWidth,
    y: window.screenY + window.outerHeight - window.innerHeight,
  }));
  return browser;
}

/** Decodes PNG bytes in a page: size and the colours at the points asked. */
async function pixelsOf(bytes, points) {
  return decoder.evaluate(async ({ png, points }) => {
    const image = new Image();
    image.src = `data:image/png;base64,${png}`;
    await image.decode();
    const canvas = document.createElement('canvas');
    canvas.width = image.naturalWidth;
    canvas.height = image.naturalHeight;
    const g = canvas.getContext('2d');
    g.drawImage(image, 0, 0);
    return {
      width: image.naturalWidth,
      height: image.naturalHeight,
      colours: points.map(([x, y]) => [...g.getImageData(x, y, 1, 1).data.slice(0, 3)]),
    };
  }, { png: Buffer.from(bytes).toString('base64'), points });
}

async function drag(page, from, to) {
  await page.mouse.move(from[0], from[1]);
  await page.mouse.down();
  await page.mouse.move((from[0] + to[0]) / 2, (from[1] + to[1]) / 2, { steps: 3 });
  await page.mouse.move(to[0], to[1], { steps: 3 });
  await page.mouse.up();
}

/** Page coordinates of an image pixel on the editor's fitted canvas. */
async function onCanvas(x, y) {
  const box = await editor.locator('canvas.vn-screenshot-canvas').boundingBox();
  const badge = await editor.locator('[data-role="size-badge"]').textContent();
  const [w, h] = badge.split(': ')[1].split(':').map(Number);
  return [box.x + (x * box.width) / w, box.y + (y * box.height) / h];
}

async function dragOnCanvas(from, to) {
  await drag(editor, await onCanvas(...from), await onCanvas(...to));
}

/** Starts a capture and waits for the overlay to show the frozen screen. */
async function startCapture() {
  const before = await overlay.evaluate(() => document.querySelector('.vn-screenshot-overlay-background')?.src ?? '');
  // Asked from the editor's page: the overlay's own page loads afresh with
  // each capture's new window.
  await session.call('screenshot_editor', 'start_region_capture');
  // Each capture's overlay is a new window whose page loads afresh: a look
  // while it loads is no answer yet.
  await until(
    () => overlay.evaluate((old) => {
      const src = document.querySelector('.vn-screenshot-overlay-background')?.src ?? '';
      return src !== '' && src !== old;
    }, before).catch(() => false),
    'the overlay background',
  );
}

before(async () => {
  scene = await paintScreen();
  session = await LoopbackSession.start();
  ({ page: overlay } = await session.open('screenshot_overlay', { viewport: SCREEN }));
  ({ page: editor } = await session.open('screenshot_editor', { viewport: { width: 1100, height: 760 } }));
  decoder = await session.browser.newPage();
});

after(async () => {
  await session?.stop();
  await scene?.close();
});

test('a region of the known screen saved as PNG holds that screen’s pixels', async () => {
  const folder = await session.call('screenshot_editor', 'e2e_screenshot_folder');
  const path = join(folder, 'region.png');
  await session.call('screenshot_editor', 'e2e_script_save_dialog', { path });
  await startCapture();
  // The overlay page is as large as the screen, so page pixels are desktop pixels.
  await drag(overlay, [origin.x + 1000, origin.y + 400], [origin.x + 1600, origin.y + 900]);
  await overlay.locator('.vn-screenshot-copy-quiet').first().click();
  // Save as opened its dialog in the screenshot folder, with the name it proposes.
  const dialog = await until(() => session.call('screenshot_editor', 'e2e_last_save_dialog'), 'the save dialog');
  assert.equal(dialog.folder, folder);
  assert.match(dialog.name, /^velutrin_screen_[0-9_-]+\.png$/);
  const bytes = await until(() => {
    try {
      return readFileSync(path);
    } catch {
      return null;
    }
  }, 'the saved file');
  // Inside the block (which starts 100 px in) blue; outside it white.
  const read = await pixelsOf(bytes, [[300, 250], [50, 50], [99, 99], [100, 100], [499, 399], [500, 400]]);
  assert.deepEqual([read.width, read.height], [600, 500]);
  assert.deepEqual(read.colours, [BLOCK.colour, WHITE, WHITE, BLOCK.colour, BLOCK.colour, WHITE]);
});

test('a capture handed to the editor: marks drawn and saved, crop and undo, OCR of the rendered words', async () => {
  await startCapture();
  await drag(overlay, [origin.x + 150, origin.y + 100], [origin.x + 1600, origin.y + 900]);
  await overlay.locator('.vn-screenshot-confirm-group').waitFor();
  await overlay.keyboard.press('Enter');
  await editor.locator('canvas.vn-screenshot-canvas').waitFor({ timeout: 20_000 });
  const badge = editor.locator('[data-role="size-badge"]');
  assert.equal(await badge.textContent(), 'Size: 1450:800');
  assert.equal(await editor.locator('[data-tab-id]').count(), 1);

  // A rectangle around the block and an arrow pointing at it.
  await editor.locator('[data-tool="rect"]').click();
  await dragOnCanvas([920, 380], [1380, 720]);
  await editor.locator('[data-tool="arrow"]').click();
  await dragOnCanvas([600, 600], [900, 550]);

  await editor.locator('[data-role="save"]').click();
  const message = await until(async () => {
    const text = await editor.locator('[data-role="message"]').textContent();
    return text.startsWith('Saved to ') ? text : null;
  }, 'the saved message', 20_000);
  const saved = await pixelsOf(readFileSync(message.slice('Saved to '.length)), [[920, 550], [1100, 550], [600, 600]]);
  assert.deepEqual([saved.width, saved.height], [1450, 800]);
  assert.deepEqual(saved.colours, [RED, BLOCK.colour, RED]);

  // Crop to the block's corner region, then take it back.
  await editor.locator('[data-role="crop"]').click();
  await dragOnCanvas([2, 2], [800, 300]);
  assert.equal(await badge.textContent(), 'Size: 650:500');
  await editor.locator('[data-role="apply-crop"]').click();
  await until(async () => (await editor.locator('.vn-screenshot-crop-handle').count()) === 0, 'the crop applied');
  assert.equal(await badge.textContent(), 'Size: 650:500');
  await editor.locator('[data-role="undo"]').click();
  await until(async () => (await badge.textContent()) === 'Size: 1450:800', 'undo');

  // Text recognition of the rendered line, on the whole picture again.
  const ocr = editor.locator('[data-role="ocr"]');
  await until(() => ocr.isEnabled(), 'OCR ready');
  await ocr.click();
  await editor.locator('.vn-screenshot-text-block').first().waitFor({ timeout: 60_000 });
  const lines = await editor.locator('.vn-screenshot-text-block').allTextContents();
  const words = lines.join(' ');
  assert.match(words, /Quarterly/);
  assert.match(words, /report/);
});
