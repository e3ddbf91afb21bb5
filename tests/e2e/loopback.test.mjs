// The pages of the program, served by the loopback host from the embedded
// store, driven in Chromium: commands, their errors, channels, raw bytes,
// events to several windows, page-side window grants and the host's checks
// of every request.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { LoopbackSession } from './loopback_session.mjs';

let session;
let urls;
let pages;

const invoke = (label, command, args) => session.invoke(label, command, args);

// Idle streams get their keep-alive comment every 50 ms, so replies and
// events keep arriving right after one.
const KEEP_ALIVE_MS = 50;

before(async () => {
  session = await LoopbackSession.start({ hostArgs: [`--keep-alive-ms=${KEEP_ALIVE_MS}`] });
  ({ urls, pages } = session);
  for (const label of ['main', 'settings', 'screenshot_editor']) await session.open(label);
});

after(async () => {
  await session?.stop();
});

test('a page loaded from the store learns its label and calls a command', async () => {
  assert.equal(await pages.main.title(), 'Velutrin');
  assert.ok(new URL(pages.main.url()).hash === '', 'the window token does not stay in the address');
  await pages.main.waitForFunction(() => window.__e2e.hello !== null || document.querySelector('#app')?.childElementCount > 0);
  const reply = await invoke('main', 'e2e_echo', { value: 5, text: 'hi', extra: [1] });
  assert.deepEqual(reply, { kind: 'reply', id: reply.id, ok: true, value: { value: 5, text: 'hi', window: 'main' } });
  const build = await invoke('settings', 'get_build_number', {});
  assert.equal(build.value, 344);
});

test('a reply that follows keep-alive comments on an idle stream arrives', async () => {
  for (const label of ['main', 'settings']) {
    await new Promise((resolve) => setTimeout(resolve, KEEP_ALIVE_MS * 4));
    const reply = await invoke(label, 'e2e_echo', { value: 1, text: 'after idle' });
    assert.equal(reply.value.text, 'after idle');
  }
});

test('wrong argument types and unknown commands are rejected with their texts', async () => {
  const wrong = await invoke('main', 'e2e_echo', { value: '5', text: 'hi' });
  assert.equal(wrong.ok, false);
  assert.equal(wrong.error, 'invalid args `value` for command `e2e_echo`: expected an integer from 0 to 4294967295, found a string');
  const fraction = await invoke('main', 'e2e_echo', { value: 5.0, text: 'hi' });
  assert.equal(fraction.ok, true, 'JSON has no 5.0 once parsed by the page: it sends 5');
  const missing = await invoke('main', 'e2e_echo', { value: 5 });
  assert.equal(missing.error, 'command e2e_echo missing required key text');
  const unknown = await invoke('main', 'E2E_echo', {});
  assert.equal(unknown.error, 'Command E2E_echo not found');
  const label = await invoke('main', 'open_app_window', { label: 'Main' });
  assert.equal(label.error, 'Unknown window label: Main');
});

test('an event reaches every page', async () => {
  const sent = await invoke('settings', 'e2e_emit', { text: 'to all' });
  assert.equal(sent.ok, true);
  for (const label of ['main', 'settings', 'screenshot_editor']) {
    await pages[label].waitForFunction(() => window.__e2e.events.some((e) => e.event === 'e2e-event'));
    const events = await pages[label].evaluate(() => window.__e2e.events.filter((e) => e.event === 'e2e-event'));
    assert.deepEqual(events, [{ kind: 'event', event: 'e2e-event', payload: 'to all' }]);
  }
});

test('channel messages arrive before the reply, raw bytes as base64', async () => {
  await pages.main.evaluate(() => { window.__e2e.order = []; window.__e2e.channels = []; });
  const reply = await invoke('main', 'e2e_progress', { onProgress: { __channel: 7 }, steps: 3 });
  assert.equal(reply.value, 'done');
  const seen = await pages.main.evaluate(() => ({ channels: window.__e2e.channels, order: window.__e2e.order }));
  assert.deepEqual(seen.channels.map((m) => [m.channel, m.payload.step]), [[7, 1], [7, 2], [7, 3]]);
  assert.deepEqual(seen.order, ['channel', 'channel', 'channel', 'reply']);
  const bytes = await invoke('main', 'e2e_bytes', {});
  assert.equal(bytes.bytes, Buffer.from([0x89, 0x50, 0x4e, 0x47, 0, 255]).toString('base64'));
});

test('many calls in flight are each answered once, in any order', async () => {
  const answers = await pages.settings.evaluate(() => Promise.all(Array.from({ length: 40 }, (_, i) =>
    window.__e2e.send('invoke', { command: 'e2e_echo', args: { value: i, text: 't' } }))));
  assert.deepEqual(answers.map((a) => a.value.value), Array.from({ length: 40 }, (_, i) => i));
});

test('page-side window operations follow the grants of the window label', async () => {
  const refused = await pages.settings.evaluate(() => window.__e2e.send('window', { op: 'set_focus', args: {} }));
  assert.equal(refused.ok, false);
  assert.equal(refused.error, "window.set_focus not allowed on window 'settings'");
  const allowed = await pages.screenshot_editor.evaluate(() => window.__e2e.send('window', { op: 'set_focus', args: {} }));
  assert.equal(allowed.ok, true);
  const shadow = await pages.screenshot_editor.evaluate(() => window.__e2e.send('window', { op: 'set_shadow', args: { shadow: false } }));
  assert.equal(shadow.ok, false);
});

test('requests without the secret, from another origin or for another host are refused', async () => {
  const origin = urls.origin;
  const port = new URL(origin).port;
  assert.equal((await fetch(`${origin}/index.html`)).status, 403, 'no session cookie');
  const token = urls.main.split('/').pop();
  const cookie = (await pages.main.context().cookies()).find((c) => c.name === 'velutrin_session');
  assert.ok(cookie && cookie.httpOnly && cookie.sameSite === 'Strict');
  const withCookie = { cookie: `velutrin_session=${cookie.value}` };
  assert.equal((await fetch(`${origin}/index.html`, { headers: withCookie })).status, 200);
  const post = (headers) => fetch(`${origin}/__host/send`, {
    method: 'POST', headers: { ...withCookie, 'X-Velutrin-Window': token, ...headers },
    body: JSON.stringify({ kind: 'invoke', id: 1, command: 'get_build_number', args: {} }),
  });
  assert.equal((await post({ origin: 'http://evil.example' })).status, 403, 'cross-origin');
  assert.equal((await post({ 'X-Velutrin-Window': '0'.repeat(32) })).status, 403, 'unknown window');
  const rebound = await fetch(`http://localhost:${port}/index.html`, { headers: withCookie });
  assert.equal(rebound.status, 403, 'another Host name');
  assert.equal((await fetch(`${origin}/index.html`, { headers: { cookie: 'velutrin_session=wrong' } })).status, 403);
});

test('the asset store answers unknown paths with index.html and never leaves the store', async () => {
  const page = pages.main;
  const answer = await page.evaluate(async () => {
    const one = await fetch('/settings');
    const two = await fetch('/%2e%2e/%2e%2e/etc/passwd');
    const notice = await fetch('/notice');
    return [one.headers.get('content-type'), (await two.text()).includes('<div id="app">'),
      (await notice.text()).includes('Velutrin Notice'), one.headers.get('x-content-type-options')];
  });
  assert.deepEqual(answer, ['text/html', true, true, 'nosniff']);
});

test('the back end runs a script in one window only', async () => {
  const ran = await invoke('settings', 'e2e_eval', { label: 'main', script: 'window.__evalMark = 42;' });
  assert.equal(ran.ok, true);
  await pages.main.waitForFunction(() => window.__evalMark === 42);
  assert.equal(await pages.settings.evaluate(() => window.__evalMark), undefined);
  const missing = await invoke('settings', 'e2e_eval', { label: 'nowhere', script: '1' });
  assert.equal(missing.error, 'Window not found: nowhere');
});
