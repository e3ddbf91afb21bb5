// The clipboard history page over the loopback host against the program's
// clipboard path, while the saved history cannot be read: what another
// program copies is listed with the reason above it, the file is left alone,
// and once it reads again the session's copies join the entries it held.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { LoopbackSession, until } from './loopback_session.mjs';

let session;
let page;
let errors;

const contents = () => page.locator('.vn-history-row').evaluateAll((rows) => rows.map((row) => row.innerText));
const notice = () => page.locator('[data-role="history-unreadable"]');

before(async () => {
  session = await LoopbackSession.start({ hostArgs: ['--x11-clipboard', '--unreadable-clipboard-history'] });
  ({ page, errors } = await session.open('history'));
  await page.locator('[data-view="history"] .vn-history-search').waitFor();
});

after(async () => {
  await session?.stop();
});

test('copies are listed under the reason while the saved history cannot be read, and join it once it reads', async () => {
  await notice().waitFor();
  assert.match(await notice().innerText(), /The saved history cannot be read/);
  assert.match(await notice().innerText(), /clipboard_history\.json/);
  await session.call('history', 'e2e_copy_text', { text: 'copied while the file cannot be read' });
  await until(async () => (await contents()).some((row) => row.includes('copied while the file cannot be read')), 'the copy listed');
  const folder = process.env.VELUTRIN_E2E_SCREENSHOTS;
  if (folder) {
    mkdirSync(folder, { recursive: true });
    await page.screenshot({ path: join(folder, 'history-unreadable.png') });
  }

  await session.call('history', 'e2e_unblock_clipboard_file', { file: 'clipboard_history.json' });
  await session.call('history', 'e2e_copy_text', { text: 'copied once it reads' });
  const listed = await until(async () => {
    const now = await contents();
    return now.length === 3 ? now : null;
  }, 'the saved entry back beside the two copies');
  assert.ok(listed[0].includes('copied once it reads'), listed[0]);
  assert.ok(listed[1].includes('copied while the file cannot be read'), listed[1]);
  assert.ok(listed[2].includes('saved before the disk stopped answering'), listed[2]);
  await until(async () => (await notice().count()) === 0, 'the notice gone');
  assert.deepEqual(errors, []);
});
