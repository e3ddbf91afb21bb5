// The settings page over the loopback host against the program's running
// parts (host started with --desktop): the keyboard hook and engine on a
// simulated Windows session the tests type into, the shortcut recorder fed by
// that session's keys, the dictionaries, the engine's workbench, the account
// against a fake web service on loopback TLS, and dictation. Each change made
// in the page is read back from the part that runs with it, not only from
// the settings file.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { LoopbackSession, until } from './loopback_session.mjs';

const VK = { shift: 0x10, control: 0x11, menu: 0x12, k: 0x4b, j: 0x4a };

let session;
let page;
const pageErrors = [];
const consoleLines = [];

const control = (command, args = {}) => session.call('settings', command, args);
const desktop = () => control('e2e_desktop_state');
const applied = () => control('e2e_applied_settings');
const typeKeys = async (keys) => (await control('e2e_desktop_type', { keys })).text;
const key = (vk, down) => control('e2e_desktop_key', { vk, down });
const callsOf = async (command) => (await control('e2e_call_log', { label: 'settings' })).filter((c) => c === command).length;
const tabShown = () => page.locator('[data-view="settings"]').getAttribute('data-tab-shown');
const openTab = async (tab) => {
  await page.locator(`[data-tab="${tab}"]`).click();
  await until(async () => (await tabShown()) === tab, `the ${tab} tab`);
};
const switchOf = (setting) => page.locator(`[data-setting="${setting}"] [role="switch"]`);
const chipsOf = (slot) => page.locator(`[data-hotkey="${slot}"] .vn-kbd`).allTextContents();

// What the tests saw, for a person to look at.
const shotDir = process.env.VELUTRIN_E2E_SCREENSHOTS;
const shot = async (name) => {
  if (!shotDir) return;
  mkdirSync(shotDir, { recursive: true });
  await page.screenshot({ path: join(shotDir, `settings-running-${name}.png`), fullPage: true });
};

// Records a shortcut in the page's field through the back end's capture:
// the keys go down and up on the simulated keyboard, not in the page.
async function record(slot, downs) {
  const before = await callsOf('set_app_config');
  await page.locator(`[data-hotkey="${slot}"] [data-action="record"]`).click();
  await page.locator(`[data-hotkey="${slot}"][data-recording="true"]`).waitFor();
  await until(async () => (await desktop()).recording_shortcut, 'the capture armed in the back end');
  for (const vk of downs) await key(vk, true);
  for (const vk of [...downs].reverse()) await key(vk, false);
  await page.locator(`[data-hotkey="${slot}"][data-recording="false"]`).waitFor();
  await until(async () => (await callsOf('cancel_hotkey_capture')) > 0 && !(await desktop()).recording_shortcut, 'the capture ended');
  return before;
}

before(async () => {
  session = await LoopbackSession.start({ hostArgs: ['--desktop'], keepHostLog: true });
  let errors;
  ({ page, errors } = await session.open('settings'));
  page.on('console', (message) => consoleLines.push(message.text()));
  pageErrors.push(errors);
  await page.setViewportSize({ width: 980, height: 720 });
  await page.locator('[data-view="settings"] [data-tab="general"]').waitFor();
});

after(async () => {
  await session?.stop();
});

test('the auto-switch switch turned off stops the running engine; on again, it switches', async () => {
  assert.equal(await typeKeys('ghbdtn '), 'привет ', 'the engine switches before anything changes');
  const row = switchOf('auto_layout_switch_enabled');
  const accidental = switchOf('accidental_shift_correction_enabled');
  // Both off: the hook stops handing keys to the engine at all.
  await row.click();
  await accidental.click();
  await until(async () => (await desktop()).hook.engine_enabled === false, 'the hook told the engine is off');
  await control('e2e_desktop_new_editor');
  assert.equal(await typeKeys('ghbdtn '), 'ghbdtn ', 'the engine still switched a word');
  await row.click();
  await accidental.click();
  await until(async () => (await desktop()).hook.engine_enabled === true, 'the hook told the engine is on');
  await control('e2e_desktop_new_editor');
  assert.equal(await typeKeys('ghbdtn '), 'привет ');
});

test('Alt+N recorded from the keyboard reaches the hook and the hotkeys, saved once', async () => {
  await openTab('keyboard');
  const before = await record('alt_n', [VK.control, VK.shift, VK.k]);
  const published = await until(async () => {
    const now = await desktop();
    return now.hook.alt_n_hotkey.vk === VK.k ? now.hook.alt_n_hotkey : null;
  }, 'the hook holding the new Alt+N');
  assert.deepEqual(published, { ctrl: true, alt: false, shift: true, win: false, vk: VK.k });
  assert.deepEqual(await chipsOf('alt_n'), ['Ctrl', 'Shift', 'K']);
  const saved = (await applied()).saved.general;
  assert.deepEqual([saved.alt_n_hotkey_ctrl, saved.alt_n_hotkey_shift, saved.alt_n_hotkey_alt, saved.alt_n_hotkey_vk], [true, true, false, VK.k]);
  // The result arrives by event, by polling and by the page's keys: taken once.
  assert.equal((await callsOf('set_app_config')) - before, 1);
  await shot('keyboard');
});

test('a chord already used by another slot is refused and nothing is saved', async () => {
  // Ctrl+Shift+K now belongs to Alt+N: recording it for Alt+Y is a clash.
  const before = await record('alt_y', [VK.control, VK.shift, VK.k]);
  await page.locator('[data-hotkey="alt_y"] [data-hotkey-error]').waitFor();
  assert.match(await page.locator('[data-hotkey="alt_y"] [data-hotkey-error]').textContent(), /already used/);
  assert.equal(await callsOf('set_app_config'), before);
  assert.equal((await applied()).hotkeys.alt_y.vk, 89, 'Alt+Y keeps its Y');
});

test('a word added on the dictionaries tab is seen by the engine', async () => {
  await openTab('dictionaries');
  await page.locator('[data-dict-lang]').selectOption('en');
  await page.locator('[data-dict-word]').fill('ghbdtn');
  await page.locator('[data-action="add-word"]').click();
  await page.locator('[data-dict-column="en"]', { hasText: 'ghbdtn' }).waitFor();
  await control('e2e_desktop_new_editor');
  assert.equal(await typeKeys('ghbdtn '), 'ghbdtn ', 'a word of the user\'s dictionary was switched');
  await shot('dictionaries');
  // Removed again: the engine switches it once more.
  await page.locator('[data-dict-column="en"] .vn-dict-word', { hasText: 'ghbdtn' }).getByRole('button').click();
  await until(async () => (await page.locator('[data-dict-column="en"]', { hasText: 'ghbdtn' }).count()) === 0, 'the word gone from the list');
  await control('e2e_desktop_new_editor');
  assert.equal(await typeKeys('ghbdtn '), 'привет ');
});

test('the engine workbench shows the running engine\'s state, trace and preview', async () => {
  assert.equal(await page.locator('[data-tab="tests"]').count(), 0, 'hidden while the debug log is off');
  await control('set_autoswitch_debug_logging', { enabled: true });
  await page.locator('[data-tab="tests"]').waitFor({ timeout: 5_000 });
  await openTab('tests');
  await page.locator('[data-recording-badge]').waitFor();
  await control('e2e_desktop_new_editor');
  assert.equal(await typeKeys('ghbdtn '), 'привет ');
  const diagnostics = await control('get_autoswitch_diagnostics');
  const panel = page.locator('[data-state-panel]');
  await panel.getByText(`${diagnostics.foreground_title} · ${diagnostics.foreground_process}`).waitFor();
  // The trace of the word just typed (its length and outcome, never its
  // letters) arrives in the session log.
  await until(async () => (await page.locator('[data-session-log]').textContent()).includes('[replace] ok=true lang=ru'),
    'the switch in the session log');
  await page.locator('[data-preview-word]').fill(' ghbdtn ');
  await page.locator('[data-action="preview"]').click();
  await page.locator('[data-preview-result]', { hasText: 'привет' }).waitFor();
  await shot('tests');
  // Debug log off from the workbench: the tab goes and the trace stops.
  await page.locator('[data-action="debug-log"]').click();
  await until(async () => (await page.locator('[data-tab="tests"]').count()) === 0, 'the tests tab gone');
  assert.equal(await tabShown(), 'general');
  assert.equal((await control('get_autoswitch_diagnostics')).live_trace_enabled, false);
});

test('the health tab shows the running hooks and their real event counts', async () => {
  await page.locator('[data-health-pill="ok"]').waitFor();
  await openTab('health');
  await page.locator('[data-advanced] summary').click();
  const keyboardTile = page.locator('[data-hook-tile="Keyboard"]');
  await keyboardTile.waitFor();
  const typed = (await control('get_hook_status')).keyboard_event_count;
  await control('e2e_desktop_new_editor');
  await typeKeys('hello ');
  // Twelve more events: six keys down and up. The page learns it by its
  // next status read.
  const count = (await control('get_hook_status')).keyboard_event_count;
  assert.equal(count - typed, 12);
  await keyboardTile.getByText(`${count.toLocaleString('en-US')} events`).waitFor({ timeout: 8_000 });
  assert.equal(await page.locator('[data-hook-tile="Keyboard"].vn-hook-badge-ok').count(), 1);
  await page.locator('[data-action="reinstall"]').click();
  assert.ok(await page.locator('[data-action="reinstall"]').isDisabled(), 'the button takes a second press at once');
  await page.locator('[data-action="reinstall"]:not([disabled])').waitFor();
  await page.locator('[data-health-pill="ok"]').waitFor();
  await shot('health');
});

test('the account tab signs in through the site and out again, never showing the token', async () => {
  await openTab('account');
  const line = page.locator('[data-account-line="connect"]');
  await line.getByText('token', { exact: false }).waitFor();
  await page.locator('.vn-account-connect-btn').click();
  await page.locator('[data-profile-tiles]').waitFor();
  const tiles = await page.locator('[data-profile-tiles]').textContent();
  assert.match(tiles, /reader@example\.com/);
  assert.match(tiles, /Pro/);
  assert.equal((await desktop()).browser_opened, 1);
  assert.equal((await applied()).saved.general.api_token, 'e2e-secret-token-5b1c9d', 'the token the site gave is stored');
  await shot('account');
  // Signed in: the token is in the masked field only.
  const field = page.locator('#api-token');
  assert.equal(await field.getAttribute('type'), 'password');
  const text = await page.locator('body').innerText();
  assert.ok(!text.includes('e2e-secret-token'), 'the token shows in the page');
  assert.ok(!consoleLines.some((l) => l.includes('e2e-secret-token')), 'the token reached the console');
  assert.ok(session.hostLog.includes('keyboard hook installed'), 'the back end\'s log is read');
  assert.ok(!session.hostLog.includes('e2e-secret-token'), 'the token reached the program\'s log');
  // Signed out: the field emptied, the profile goes and no request is sent.
  const requests = (await desktop()).account_requests.length;
  await field.fill('');
  await page.locator('[data-profile-tiles]').waitFor({ state: 'detached' });
  await line.getByText('token', { exact: false }).waitFor();
  assert.equal((await desktop()).account_requests.length, requests);
  const actions = (await desktop()).account_requests.map((r) => r.action);
  assert.equal(actions[0], 'exchange_app_login_code');
  assert.ok(actions.slice(1).every((a) => a === 'account_profile'));
});

test('the voice tab\'s switches and chord reach the running dictation', async () => {
  await openTab('voice');
  const start = (await desktop()).voice;
  assert.deepEqual([start.enabled, start.ctrl, start.shift, start.alt], [true, true, true, false]);
  await switchOf('voice_live_mode_enabled').click();
  await switchOf('voice_dictation_sounds_enabled').click();
  await until(async () => {
    const now = (await desktop()).voice;
    return now.live_mode !== start.live_mode && now.cues_enabled !== start.cues_enabled;
  }, 'live mode and sounds in the dictation');
  // The chord, recorded from the keyboard as modifiers only.
  await record('voice', [VK.control, VK.menu]);
  const chord = await until(async () => {
    const now = (await desktop()).voice;
    return now.alt ? now : null;
  }, 'the new chord in the dictation');
  assert.deepEqual([chord.ctrl, chord.alt, chord.shift], [true, true, false]);
  await shot('voice');
  // Off: dictation stops listening for its chord.
  await switchOf('voice_enabled').click();
  await until(async () => (await desktop()).voice.enabled === false, 'dictation off');
});

test('the screenshots tab\'s folder and switches reach the screenshot feature', async () => {
  await openTab('screenshots');
  const folder = mkdtempSync(join(tmpdir(), 'velutrin-e2e-shots-'));
  try {
    const saves = await callsOf('set_app_config');
    const input = page.locator('#screenshot-folder');
    await input.fill(folder);
    assert.equal(await callsOf('set_app_config'), saves, 'saved before the field was left');
    await input.press('Tab');
    await until(async () => (await control('e2e_screenshot_settings')).save_folder === folder, 'the folder in the feature\'s settings');
    assert.equal((await callsOf('set_app_config')) - saves, 1);
    const saved = await control('e2e_screenshot_save');
    assert.equal(dirname(saved), folder);
    assert.ok(existsSync(saved), `no image at ${saved}`);
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
  const copying = (await control('e2e_screenshot_settings')).copy_to_clipboard;
  await switchOf('screenshot_copy_to_clipboard').click();
  await until(async () => (await control('e2e_screenshot_settings')).copy_to_clipboard === !copying, 'the copy switch in the feature');
});

test('the screenshots tab\'s switches and shortcut reach the hook', async () => {
  await record('screenshot', [VK.control, VK.shift, VK.j]);
  const hook = await until(async () => {
    const now = (await desktop()).hook;
    return now.screenshot_hotkey.vk === VK.j ? now : null;
  }, 'the hook holding the screenshot shortcut');
  assert.deepEqual(hook.screenshot_hotkey, { ctrl: true, alt: false, shift: true, win: false, vk: VK.j });
  assert.equal(hook.screenshot_hotkey_enabled, true);
  await switchOf('screenshots_enabled').click();
  await until(async () => (await desktop()).hook.screenshots_enabled === false, 'screenshots off in the hook');
  assert.equal((await applied()).saved.general.screenshots_enabled, false);
  assert.ok(await page.locator('[data-action="capture"]').isDisabled(), 'the capture button stays live');
  await shot('screenshots');
  assert.deepEqual(pageErrors.flat(), []);
});
