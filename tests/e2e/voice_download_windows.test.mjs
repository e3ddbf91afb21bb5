// The model download seen from two windows at once, over the loopback host
// driving the program's own download (host started with --desktop
// --model-mirror): the voice prompt and the settings page's voice tab. A
// download started in one window shows in the other through the progress
// events; when it fails, no event says so, and the other window must still
// give its button back and show why.
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { LoopbackSession, until } from './loopback_session.mjs';

let session;
let prompt;
let settings;
const alerts = [];

const control = (command, args = {}) => session.call('voice_prompt', command, args);
const promptButton = () => prompt.page.locator('[data-view="voice_prompt"] [data-action="download"]');
const settingsButton = () => settings.page.locator('[data-action="download-model"]');

async function shot(page, name) {
  const folder = process.env.VELUTRIN_E2E_SCREENSHOTS;
  if (!folder) return;
  mkdirSync(folder, { recursive: true });
  await page.screenshot({ path: join(folder, `voice-download-windows-${name}.png`), fullPage: true });
}

before(async () => {
  session = await LoopbackSession.start({ hostArgs: ['--desktop', '--model-mirror'] });
  prompt = await session.open('voice_prompt', { viewport: { width: 560, height: 620 } });
  settings = await session.open('settings', { viewport: { width: 980, height: 720 } });
  // The settings page tells its own download's failure in the page, never in
  // a browser dialog.
  settings.page.on('dialog', (dialog) => {
    alerts.push(dialog.message());
    void dialog.accept();
  });
  await settings.page.locator('[data-tab="voice"]').click();
  await until(async () => (await settingsButton().count()) === 1 && (await settingsButton().isEnabled()), 'the settings download button');
  await until(async () => (await promptButton().isEnabled()) && (await promptButton().innerText()).includes('Download'), 'the prompt download button');
});

after(async () => {
  await session?.stop();
});

test('a download the settings page started fails: the voice prompt gives its button back and shows why', async () => {
  await control('e2e_mirror_answer', { mode: 'held' });
  await settingsButton().click();
  await until(async () => (await promptButton().isDisabled()) && (await promptButton().innerText()).includes('Downloading'), 'the prompt following the download');
  await control('e2e_mirror_answer', { mode: 'missing' });
  const failure = settings.page.locator('[data-download-failure]');
  await failure.waitFor();
  assert.match(await failure.innerText(), /^Failed to download the model: Failed to download model: .+/);
  assert.deepEqual(alerts, []);
  await until(() => promptButton().isEnabled(), 'the prompt download button back');
  assert.doesNotMatch(await promptButton().innerText(), /Downloading/);
  const reason = prompt.page.locator('[data-role="status-error"]');
  await reason.waitFor();
  assert.match(await reason.innerText(), /^Failed to download model: .+/);
  await shot(prompt.page, 'prompt-after-failure');
  assert.deepEqual(prompt.errors, []);
});

test('a download the voice prompt started fails: the settings tab gives its button back and shows why', async () => {
  await control('e2e_mirror_answer', { mode: 'held' });
  await promptButton().click();
  await until(async () => (await settingsButton().isDisabled()) && /Downloading/.test(await settingsButton().innerText()), 'the settings tab following the download');
  await control('e2e_mirror_answer', { mode: 'missing' });
  await prompt.page.locator('[data-role="download-error"]').waitFor();
  await until(() => settingsButton().isEnabled(), 'the settings download button back');
  assert.doesNotMatch(await settingsButton().innerText(), /Downloading/);
  const reason = settings.page.locator('[data-model-panel] .vn-alert-warning');
  await reason.waitFor();
  assert.match(await reason.innerText(), /^Failed to download model: .+/);
  assert.deepEqual(alerts, [], 'the settings page alerts nothing');
  // The failure of its own earlier download went when this one started.
  assert.equal(await settings.page.locator('[data-download-failure]').count(), 0);
  await shot(settings.page, 'settings-after-failure');
  assert.deepEqual(settings.errors, []);
});
