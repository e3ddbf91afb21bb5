// The clipboard history page over the loopback host against the program's
// clipboard path on an X display: what another program copies (a text, an
// image) appears in the page, and the entry chosen there is pasted into the
// editor that was in front when the history hotkey was pressed.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { LoopbackSession, until } from './loopback_session.mjs';

let session;
let page;
let errors;

const COPIED = 'Meeting notes <b>not bold</b> & more';

const rows = () => page.locator('.vn-history-row').evaluateAll((nodes) => nodes.map((row) => ({
  id: row.getAttribute('data-entry-id'),
  text: row.innerText,
  image: row.querySelector('img')?.getAttribute('src') ?? null,
})));

before(async () => {
  session = await LoopbackSession.start({ hostArgs: ['--x11-clipboard'] });
  ({ page, errors } = await session.open('history'));
  await page.locator('[data-view="history"] .vn-history-search').waitFor();
});

after(async () => {
  await session?.stop();
});

test('a copied text and a copied image appear in the history, newest first, the text as text', async () => {
  await session.call('history', 'e2e_copy_text', { text: COPIED });
  await until(async () => (await rows()).some((row) => row.text.includes(COPIED)), 'the copied text in the list');
  await session.call('history', 'e2e_copy_image');
  const listed = await until(async () => {
    const now = await rows();
    return now.length === 2 && now[0].image?.startsWith('data:image/png;base64,') ? now : null;
  }, 'the copied image with its thumbnail');
  assert.ok(listed[1].text.includes(COPIED));
  // Markup in a copied text is shown, never rendered.
  assert.equal(await page.locator('.vn-history-row b').count(), 0);
  await page.locator('.vn-history-row').first().click();
  await page.locator('[data-role="preview-image"]').waitFor();
  const size = await page.locator('[data-role="preview-image"]').evaluate((img) => [img.naturalWidth, img.naturalHeight]);
  assert.deepEqual(size, [3, 2]);
  await page.locator('.vn-history-row').nth(1).click();
  assert.equal(await page.locator('[data-role="preview-text"]').inputValue(), COPIED);
  assert.deepEqual(errors, []);
});

test('the entry chosen with Enter is pasted into the editor that was in front, and the history hides', async () => {
  await session.call('history', 'e2e_open_editor');
  await session.call('history', 'e2e_open_history');
  await until(async () => (await session.call('history', 'e2e_window_state', { label: 'history' })).visible, 'the history window shown');
  await page.locator('.vn-history-search').fill('meeting');
  await until(async () => (await rows()).length === 1, 'the search');
  await page.keyboard.press('Enter');
  const pasted = await until(async () => {
    const text = await session.call('history', 'e2e_editor_text');
    return text === COPIED ? text : null;
  }, 'the pasted text in the editor');
  assert.equal(pasted, COPIED);
  await until(async () => !(await session.call('history', 'e2e_window_state', { label: 'history' })).visible, 'the history window hidden');
  assert.deepEqual(errors, []);
});
