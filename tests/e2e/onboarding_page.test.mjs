// The onboarding page over the loopback host against the program's own
// settings path: on a first run (no settings file) the choices made in the
// page reach the settings file only when Finish is pressed, and the back
// end's apply step announces them to the pages.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { LoopbackSession, until } from './loopback_session.mjs';

let session;
let page;
let errors;

before(async () => {
  session = await LoopbackSession.start();
  ({ page, errors } = await session.open('onboarding'));
  await page.locator('[data-view="onboarding"] .vn-onboarding-option').first().waitFor();
});

after(async () => {
  await session?.stop();
});

test('finishing the onboarding writes the chosen language, look and voice choice to the settings file', async () => {
  // The host's system language is English: marked and chosen.
  await until(async () => (await page.locator('.vn-onboarding-option--selected').getAttribute('data-language')) === 'en', 'English chosen');
  const settingsFileExists = async () => (await session.call('onboarding', 'e2e_applied_settings')).settings_file_exists;
  assert.equal(await settingsFileExists(), false, 'a first run has no settings file');

  await page.locator('[data-language="de"]').click();
  await page.locator('[data-role="welcome"]', { hasText: 'Willkommen bei Velutrin' }).waitFor();
  await page.locator('.vn-theme-btn[title="Dunkel"]').click();
  await page.locator('[data-action="next"]').click();
  await page.locator('[data-role="voice-enabled"]').uncheck();
  assert.equal(await settingsFileExists(), false, 'nothing is stored before Finish');

  await page.locator('[data-action="finish"]').click();
  await until(settingsFileExists, 'the settings file');
  const { saved } = await session.call('onboarding', 'e2e_applied_settings');
  assert.equal(saved.general.ui_language, 'de');
  assert.equal(saved.general.theme, 'dark');
  assert.equal(saved.general.voice_enabled, false);
  // What a page reads afterwards is what the file holds.
  const read = await session.call('onboarding', 'get_app_config');
  assert.deepEqual([read.general.ui_language, read.general.theme, read.general.voice_enabled], ['de', 'dark', false]);

  const events = await until(async () => {
    const seen = await page.evaluate(() => window.__e2e.events.map((e) => [e.event, e.payload]));
    return seen.some(([name]) => name === 'app-theme-changed') ? seen : null;
  }, 'the apply step\'s events');
  const announced = events.filter(([name]) => name === 'app-language-changed' || name === 'app-theme-changed');
  assert.deepEqual(announced, [['app-language-changed', 'de'], ['app-theme-changed', 'dark']]);
  // The announced settings match the page's choices: the page stays as it is.
  assert.equal(await page.evaluate(() => document.documentElement.getAttribute('data-theme')), 'dark');
  await page.locator('[data-action="finish"]:not([disabled])', { hasText: 'Fertig' }).waitFor();
  assert.deepEqual(errors, []);
});
