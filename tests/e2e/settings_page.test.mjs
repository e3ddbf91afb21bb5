// The settings page over the loopback host against the program's own
// settings path: the store on a scratch folder and the real apply step. A
// change made in the page must reach what the running program reads (the
// hook's settings, the published hotkeys) and the settings file.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { LoopbackSession, until } from './loopback_session.mjs';

let session;
let page;

const applied = () => session.call('settings', 'e2e_applied_settings');
const tabShown = () => page.locator('[data-view="settings"]').getAttribute('data-tab-shown');
const openTab = async (tab) => {
  await page.locator(`[data-tab="${tab}"]`).click();
  await until(async () => (await tabShown()) === tab, `the ${tab} tab`);
};

before(async () => {
  session = await LoopbackSession.start();
  ({ page } = await session.open('settings'));
  await page.locator('[data-view="settings"] [data-tab="general"]').waitFor();
});

after(async () => {
  await session?.stop();
});

test('a switch turned off in the page reaches the keyboard hook and the settings file', async () => {
  const row = page.locator('[data-setting="force_capslock_off_enabled"] [role="switch"]');
  assert.equal(await row.getAttribute('aria-checked'), 'true');
  await row.click();
  const state = await until(async () => {
    const now = await applied();
    return now.hook?.force_capslock_off_enabled === false ? now : null;
  }, 'the hook settings');
  assert.equal(state.saved.general.force_capslock_off_enabled, false);
  assert.equal(await row.getAttribute('aria-checked'), 'false');
});

test('the tray\'s touchpad lock survives the next switch changed in the page', async () => {
  await openTab('mouse');
  const touchpad = page.locator('[data-setting="block_touchpad"] [role="switch"]');
  const other = page.locator('[data-setting="mouse_side_buttons_enabled"] [role="switch"]');
  assert.equal(await touchpad.getAttribute('aria-checked'), 'false');
  const otherBefore = (await other.getAttribute('aria-checked')) === 'true';
  // The page hears of the tray's change only after the click below, as when
  // the user clicks while the notice is on its way.
  await session.call('settings', 'e2e_tray_touchpad_toggle', { holdNotice: true });
  let state;
  try {
    await other.click();
    state = await until(async () => {
      const now = await applied();
      return now.saved.general.mouse_side_buttons_enabled === !otherBefore ? now : null;
    }, 'the page\'s switch in the file');
  } finally {
    await session.call('settings', 'e2e_release_notice');
  }
  assert.equal(state.saved.general.block_touchpad, true, 'the page turned the touchpad lock off');
  assert.deepEqual(state.touchpad_changes, [], 'the page\'s save changed the touchpad');
  await until(async () => (await touchpad.getAttribute('aria-checked')) === 'true', 'the page showing the lock');
  // Back as they were, for the tests after this one.
  await session.call('settings', 'e2e_tray_touchpad_toggle', { holdNotice: false });
  await until(async () => (await touchpad.getAttribute('aria-checked')) === 'false', 'the lock off in the page');
  await other.click();
  await until(async () => (await applied()).saved.general.mouse_side_buttons_enabled === otherBefore, 'the switch back');
  await openTab('general');
});

test('switches flipped faster than the page renders all reach the file', async () => {
  const keys = await page.locator('[data-setting]').evaluateAll((nodes) => nodes.map((node) => node.getAttribute('data-setting')));
  const before = (await applied()).saved.general;
  await page.evaluate(() => document.querySelectorAll('[data-setting] [role="switch"]').forEach((button) => button.click()));
  await until(async () => {
    const saved = (await applied()).saved.general;
    return keys.every((key) => saved[key] === !before[key]);
  }, 'every flipped switch in the file');
  // Back as they were, for the tests after this one.
  await page.evaluate(() => document.querySelectorAll('[data-setting] [role="switch"]').forEach((button) => button.click()));
  await until(async () => {
    const saved = (await applied()).saved.general;
    return keys.every((key) => saved[key] === before[key]);
  }, 'the switches back');
});

test('clearing Alt+Y turns its modifiers off in the published hotkeys and keeps its key', async () => {
  await openTab('keyboard');
  await page.locator('[data-hotkey="alt_y"] [data-action="clear"]').click();
  const state = await until(async () => {
    const now = await applied();
    return now.hotkeys.alt_y.alt === false ? now : null;
  }, 'the published Alt+Y');
  assert.deepEqual(state.hotkeys.alt_y, { ctrl: false, alt: false, shift: false, win: false, vk: 89 });
  assert.equal(state.saved.general.alt_y_hotkey_vk, 89);
  assert.deepEqual(await page.locator('[data-hotkey="alt_y"] .vn-kbd').allTextContents(), ['Y']);
});

test('the keyboard check answers from the back end and lists its findings', async () => {
  await openTab('health');
  await page.getByRole('button', { name: 'Check now' }).click();
  await page.locator('[data-findings]').waitFor();
  const findings = await page.locator('[data-finding]').evaluateAll((nodes) => nodes.map((node) => node.getAttribute('data-finding')));
  assert.deepEqual(findings, ['ready', 'noConflicts']);
});

test('a language chosen here is saved and announced to the pages', async () => {
  await page.locator('.vn-lang-select').selectOption('de');
  await page.locator('[data-tab="general"]', { hasText: 'Allgemein' }).waitFor();
  await until(async () => (await applied()).saved.general.ui_language === 'de', 'the saved language');
  const events = await until(async () => {
    const seen = await page.evaluate(() => window.__e2e.events.filter((e) => e.event === 'app-language-changed'));
    return seen.length > 0 ? seen : null;
  }, 'the language event');
  // Saved twice (the page's copy, then the title bar's fresh read): one change, one event.
  assert.deepEqual(events.map((e) => e.payload), ['de']);
});

test('a change saved from another window is not undone by the next save here', async () => {
  await session.open('main');
  await openTab('general');
  const reads = async () => (await session.call('settings', 'e2e_call_log', { label: 'settings' })).filter((c) => c === 'get_app_config').length;
  const readsBefore = await reads();
  const record = await session.call('main', 'get_app_config');
  const history = record.general.clipboard_history_enabled;
  await session.call('main', 'set_app_config', { newConfig: { ...record, general: { ...record.general, clipboard_history_enabled: !history } } });
  await until(async () => (await reads()) > readsBefore, 'the settings page reading the saved record again');
  const row = page.locator('[data-setting="force_capslock_off_enabled"] [role="switch"]');
  const capsOff = (await applied()).saved.general.force_capslock_off_enabled;
  await row.click();
  const saved = await until(async () => {
    const now = (await applied()).saved.general;
    return now.force_capslock_off_enabled !== capsOff ? now : null;
  }, 'the save from the settings page');
  assert.equal(saved.clipboard_history_enabled, !history, 'the other window\'s change survives');
});
