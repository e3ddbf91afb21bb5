// The settings page's service tabs against the running parts: sign-in and
// sign-out against a fake web service on loopback TLS, dictation's switches
// and chord, and the screenshot feature's folder, switches and shortcut.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { until } from './loopback_session.mjs';
import { VK, runningPartsPage } from './settings_running_parts.mjs';

const { at, control, desktop, callsOf, tabShown, applied, typeKeys, openTab, switchOf, chipsOf, shot, record } = runningPartsPage();

test('the account tab signs in through the site and out again, never showing the token', async () => {
  await openTab('account');
  const line = at.page.locator('[data-account-line="connect"]');
  await line.getByText('token', { exact: false }).waitFor();
  await at.page.locator('.vn-account-connect-btn').click();
  await at.page.locator('[data-profile-tiles]').waitFor();
  const tiles = await at.page.locator('[data-profile-tiles]').textContent();
  assert.match(tiles, /reader@example\.com/);
  assert.match(tiles, /Pro/);
  assert.equal((await desktop()).browser_opened, 1);
  assert.equal((await applied()).saved.general.api_token, 'e2e-secret-token-5b1c9d', 'the token the site gave is stored');
  await shot('account');
  // Signed in: the token is in the masked field only.
  const field = at.page.locator('#api-token');
  assert.equal(await field.getAttribute('type'), 'password');
  const text = await at.page.locator('body').innerText();
  assert.ok(!text.includes('e2e-secret-token'), 'the token shows in the page');
  assert.ok(!at.consoleLines.some((l) => l.includes('e2e-secret-token')), 'the token reached the console');
  assert.ok(at.session.hostLog.includes('keyboard hook installed'), 'the back end\'s log is read');
  assert.ok(!at.session.hostLog.includes('e2e-secret-token'), 'the token reached the program\'s log');
  // Signed out: the field emptied, the profile goes and no request is sent.
  const requests = (await desktop()).account_requests.length;
  await field.fill('');
  await at.page.locator('[data-profile-tiles]').waitFor({ state: 'detached' });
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
    const input = at.page.locator('#screenshot-folder');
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

// A folder pasted as a terminal copies a name with a blank: the back end
// reads it as the folder it names, the page stores that, and Save writes
// there; a folder Save cannot use is refused with what is wrong with it.
test('a folder pasted in quotes is stored without them, and a refusal says why', async () => {
  await openTab('screenshots');
  const folder = join(mkdtempSync(join(tmpdir(), 'velutrin-e2e-shots-')), 'My Pictures');
  const input = at.page.locator('#screenshot-folder');
  try {
    await input.fill(`  \u202a'${folder}'  `);
    await input.press('Tab');
    await until(async () => (await control('e2e_screenshot_settings')).save_folder === folder, 'the folder without its quotes');
    await until(async () => (await input.inputValue()) === folder, 'the field showing the stored folder');
    const saved = await control('e2e_screenshot_save');
    assert.equal(dirname(saved), folder);
    assert.ok(existsSync(saved), `no image at ${saved}`);
    const saves = await callsOf('set_app_config');
    for (const [typed, reason] of [['Shots', 'not_full'], [`${folder}/../Shots`, 'parent_step']]) {
      await input.fill(typed);
      await input.press('Tab');
      await until(async () => (await at.page.locator(`[data-folder-refused="${reason}"]`).count()) === 1, `${typed} refused as ${reason}`);
    }
    assert.equal(await callsOf('set_app_config'), saves, 'a refused folder was saved');
    assert.equal((await control('e2e_screenshot_settings')).save_folder, folder);
    await shot('screenshots-folder-refused');
  } finally {
    rmSync(dirname(folder), { recursive: true, force: true });
  }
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
  const capture = at.page.locator('[data-action="capture"]');
  assert.ok(await capture.isDisabled(), 'the capture button stays live');
  // And it looks it: dimmed, with the pointer that says no.
  const look = await capture.evaluate((button) => {
    const style = getComputedStyle(button);
    return { opacity: Number(style.opacity), cursor: style.cursor };
  });
  assert.ok(look.opacity < 1, `a disabled capture button at full strength (${look.opacity})`);
  assert.equal(look.cursor, 'not-allowed');
  await shot('screenshots');
  assert.deepEqual(at.pageErrors, []);
});
