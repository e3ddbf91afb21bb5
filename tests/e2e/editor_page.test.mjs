// The AI editor over the loopback host against the program's own AI commands:
// the maker's web service is a TLS peer on 127.0.0.1, the editor history a
// real file, the captured text the shell's own hand-off.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { LoopbackSession, until } from './loopback_session.mjs';

let session;
let page;

const input = () => page.locator('.vn-editor-big-textarea');
const status = () => page.locator('.vn-editor-status').innerText();
const prompts = async () => (await session.call('main', 'e2e_ai_requests')).map((body) => body.prompt ?? '');

before(async () => {
  session = await LoopbackSession.start({ hostArgs: ['--ai'] });
  ({ page } = await session.open('main'));
  await page.locator('.vn-editor-page .vn-editor-process-btn').waitFor();
});

after(async () => {
  await session?.stop();
});

test('a text processed in the editor goes to the AI service, its answer is shown and added to the history', async () => {
  await input().fill('Helo wrold');
  await page.locator('.vn-editor-process-btn').click();
  await until(async () => (await status()) === 'Done', 'the answer');
  const sent = await prompts();
  assert.equal(sent.length, 1);
  assert.ok(sent[0].includes('Helo wrold'), sent[0]);
  const shown = await input().inputValue();
  assert.ok(shown.startsWith('Edited: ') && shown.includes('Helo wrold'), shown);

  // The history file has the trimmed answer, and the card lists it.
  const history = await until(async () => {
    const list = await session.call('main', 'get_editor_history');
    return list.length === 1 ? list : null;
  }, 'the history entry');
  assert.equal(history[0].text, shown.trim());
  assert.equal(history[0].action_index, 0);
  assert.equal(history[0].language_index, 0);
  assert.equal(history[0].language, 'Russian');
  assert.equal(history[0].action, 'Spell check');
  await page.locator(`.vn-history-item[data-entry-id="${history[0].id}"]`).waitFor();

  // The editor's settings write kept the account: a second run is served too.
  await page.locator('.vn-editor-chip[data-action="3"]').click();
  await until(async () => (await session.call('main', 'get_editor_history')).length === 2, 'the second entry');
  const saved = await session.call('main', 'e2e_applied_settings');
  assert.equal(saved.saved.actions.editor_action_index, 3);
  assert.equal(await page.locator('.vn-history-item').count(), 2);
});

test('a text captured by the hotkey is shown once: an edit made after it stays', async () => {
  await session.call('main', 'e2e_open_text_in_editor', { text: ' captured by Alt+Y ' });
  await until(async () => (await input().inputValue()) === ' captured by Alt+Y ', 'the captured text');
  assert.equal(await status(), 'Text loaded from hotkey');
  await input().fill('captured, then edited');
  // Several polls of the pending store pass; the store's copy was the same capture.
  await page.waitForTimeout(1200);
  assert.equal(await input().inputValue(), 'captured, then edited');
  assert.equal(await session.call('main', 'take_pending_editor_text'), null);
});

// Alt+Y failing while the editor is put away: the shell brings the window
// up, and the page, which heard no event, finds the reason left for it.
test('a failed Alt+Y brings the hidden editor up with why, in the page language', async () => {
  await session.call('main', 'hide_app_window', { label: 'main' });
  await until(async () => !(await session.call('main', 'e2e_window_state', { label: 'main' })).visible, 'the editor hidden');
  await input().fill('kept');
  await session.call('main', 'e2e_open_failure_in_editor', { error: 'Hotkey release timed out' });
  await until(async () => (await session.call('main', 'e2e_window_state', { label: 'main' })).visible, 'the editor shown');
  await until(async () => (await status()) === 'Release the shortcut keys, then press it again', 'the reason');
  assert.equal(await input().inputValue(), 'kept');
  assert.equal(await session.call('main', 'take_pending_editor_failure'), null, 'the page took the reason');
});

test('an invalid token from the service shows the sign-in note, not the error text', async () => {
  await session.call('main', 'e2e_ai_reply', { status: 401, body: '{"status":"error","error":"Invalid token"}' });
  try {
    await input().fill('anything');
    await page.locator('.vn-editor-process-btn').click();
    await page.locator('.vn-editor-account-note[data-note="auth"]').waitFor();
    assert.equal(await status(), 'Velutrin account required');
    assert.equal(await input().inputValue(), 'anything');
    assert.ok(!(await page.locator('.vn-editor-page').innerText()).includes('Invalid token'));
  } finally {
    await session.call('main', 'e2e_ai_reply', { status: 0, body: '' });
  }
});

test('a result the history file cannot take is shown as done, with why, and the history file is left alone', async () => {
  await session.call('main', 'e2e_block_ai_file', { file: 'editor_history.json' });
  try {
    await input().fill('Helo agian');
    await page.locator('.vn-editor-process-btn').click();
    const note = page.locator('.vn-editor-account-note[data-note="history-unreadable"]');
    await note.waitFor();
    assert.equal(await status(), 'Done');
    assert.ok((await input().inputValue()).includes('Helo agian'));
    assert.equal(await note.locator('.vn-editor-account-note__body').innerText(),
      'The history file cannot be read, so it is left as it was. The result stays here to copy or paste.');
    // The card names the file it cannot read instead of showing no results.
    await page.locator('.vn-editor-history-card [data-role="history-unreadable"]', { hasText: 'editor_history.json' }).waitFor();
  } finally {
    await session.call('main', 'e2e_unblock_ai_file', { file: 'editor_history.json' });
  }
  // The file reads again: the next result joins the entries it held.
  const before = (await session.call('main', 'get_editor_history')).length;
  assert.ok(before >= 1, 'the entries of the file were lost');
  await page.locator('.vn-editor-process-btn').click();
  await until(async () => (await session.call('main', 'get_editor_history')).length === before + 1, 'the next entry');
  assert.equal(await page.locator('.vn-editor-account-note').count(), 0);
  await until(async () => (await page.locator('[data-role="history-unreadable"]').count()) === 0, 'the card listing again');
});
