// The voice prompt over the loopback host driving the program's own model
// download (host started with --desktop --model-mirror): no model is
// installed, and the archive comes from a fake mirror on loopback TLS under
// the mirror's production host name. A failed download shows its error and
// keeps what arrived; the retry resumes it, the bar only ever moves forward,
// and the model ends installed in the data folder.
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { LoopbackSession, until } from './loopback_session.mjs';

let session;
let page;
let errors;

const LABEL = 'voice_prompt';
const control = (command, args = {}) => session.call(LABEL, command, args);
const downloadButton = () => page.locator('[data-view="voice_prompt"] [data-action="download"]');
const progressText = () => page.locator('[data-role="progress-text"]').innerText();

async function shot(name) {
  const folder = process.env.VELUTRIN_E2E_SCREENSHOTS;
  if (!folder) return;
  mkdirSync(folder, { recursive: true });
  await page.screenshot({ path: join(folder, `voice-download-${name}.png`) });
}

async function theme(name) {
  await control('e2e_send_event', { event: 'app-theme-changed', payload: JSON.stringify(name) });
  await until(async () => (await page.evaluate(() => document.documentElement.getAttribute('data-theme'))) === name, `the ${name} theme`);
}

// Every state of the bar and its text the page ever drew.
const drawn = () => page.evaluate(() => window.__drawn);

before(async () => {
  session = await LoopbackSession.start({ hostArgs: ['--desktop', '--model-mirror'] });
  ({ page, errors } = await session.open(LABEL, { viewport: { width: 560, height: 620 } }));
  await page.evaluate(() => {
    window.__drawn = [];
    const note = () => {
      const fill = document.querySelector('.vn-voice-progress-fill');
      const text = document.querySelector('[data-role="progress-text"]')?.textContent ?? '';
      if (!fill) return;
      window.__drawn.push({
        width: fill.style.width,
        indeterminate: fill.classList.contains('vn-progress-fill--indeterminate'),
        text,
      });
    };
    new MutationObserver(note).observe(document.body, { subtree: true, childList: true, attributes: true, characterData: true });
    note();
  });
  await until(async () => (await downloadButton().isEnabled()) && (await downloadButton().innerText()).includes('Download'), 'the download button');
});

after(async () => {
  await session?.stop();
});

test('a mirror without the archive: the error shows, nothing is installed, and the button offers the download again', async () => {
  await control('e2e_mirror_answer', { mode: 'missing' });
  await downloadButton().click();
  const error = page.locator('[data-role="download-error"]');
  await error.waitFor();
  assert.match(await error.innerText(), /^Failed to download the model: .+/);
  await until(() => downloadButton().isEnabled(), 'the button again');
  const files = await control('e2e_model_files');
  assert.deepEqual(files.installed, []);
  assert.equal(files.partialBytes, 0);
});

test('an archive cut short: the error shows and what arrived is kept for the retry', async () => {
  await control('e2e_mirror_answer', { mode: 'cut' });
  await downloadButton().click();
  const error = page.locator('[data-role="download-error"]');
  await until(async () => (await downloadButton().isEnabled()) && (await error.count()) === 1, 'the failed download');
  assert.match(await error.innerText(), /^Failed to download the model: .+/);
  const files = await control('e2e_model_files');
  assert.deepEqual(files.installed, []);
  assert.equal(files.partialBytes, Math.floor((files.archiveBytes * 2) / 5));
  // The page offers to go on from there.
  await until(async () => (await downloadButton().innerText()).includes('Resume download'), 'the resume button');
});

test('the retry resumes from what arrived, shows its progress, and installs the model', async () => {
  await control('e2e_mirror_answer', { mode: 'held' });
  await downloadButton().click();
  // The mirror holds its answer: the page shows the download under way at
  // the share already on disk.
  await until(async () => (await downloadButton().isDisabled()) && /\b40\s?%/.test(await progressText()), 'the progress at 40 %');
  assert.equal(await page.locator('[data-role="download-error"]').count(), 0, 'the retry clears the old error');
  await shot('progress-light');
  await theme('dark');
  await shot('progress-dark');
  await theme('light');

  await control('e2e_mirror_release');
  await page.locator('.vn-voice-dialog--ready').waitFor();
  assert.equal(await page.locator('.vn-voice-hero-title').innerText(), 'Model downloaded');
  await shot('done-light');

  const files = await control('e2e_model_files');
  assert.deepEqual(files.installed.sort(), ['decoder_joint-model.int8.onnx', 'encoder-model.int8.onnx', 'nemo128.onnx', 'vocab.txt']);
  assert.equal(files.partialBytes, 0, 'the archive is removed after unpacking');
  assert.equal(files.getRanges.at(-1), `bytes=${Math.floor((files.archiveBytes * 2) / 5)}-`, 'the retry asked only for the rest');
  // The program puts the prompt away and shows how to dictate.
  await until(async () => !(await control('e2e_window_state', { label: LABEL })).visible, 'the prompt hidden');
  // The notice's window is made; it shows itself once its page has loaded.
  await until(async () => (await session.invoke(LABEL, 'e2e_window_state', { label: 'voice_install_notice' })).ok, 'the install notice made');

  // The bar never went back and never showed a number that is none.
  const states = await drawn();
  const widths = states.filter((state) => !state.indeterminate).map((state) => Number.parseFloat(state.width));
  assert.ok(widths.length > 2, JSON.stringify(states));
  for (const [index, width] of widths.entries()) {
    assert.ok(Number.isFinite(width), JSON.stringify(states));
    if (index > 0) assert.ok(width >= widths[index - 1], `the bar went back: ${JSON.stringify(widths)}`);
  }
  for (const state of states) assert.doesNotMatch(state.text, /NaN|Infinity|undefined/, JSON.stringify(state));
  assert.deepEqual(errors, []);
});
