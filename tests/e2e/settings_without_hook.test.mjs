// The settings page against the program's running parts where the hooks see
// none of the user's keys, as in the Linux program (host started with
// --desktop --hooks-unseen --system-settings-unserved): what rests on the
// hooks, and the system settings Linux does not serve, are shown off and
// locked, the served switches beside it work, and the settings file keeps
// the user's choices for the hooked features as they were.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { LoopbackSession, until } from './loopback_session.mjs';

const at = { session: null, page: null };
before(async () => {
  at.session = await LoopbackSession.start({ hostArgs: ['--desktop', '--hooks-unseen', '--system-settings-unserved'], keepHostLog: true });
  const { page } = await at.session.open('settings');
  at.page = page;
  await page.setViewportSize({ width: 980, height: 720 });
  await page.locator('[data-view="settings"] [data-tab="general"]').waitFor();
});
after(async () => {
  await at.session?.stop();
});

const control = (command, args = {}) => at.session.call('settings', command, args);
const switchOf = (setting) => at.page.locator(`[data-setting="${setting}"] [role="switch"]`);
const openTab = async (tab) => {
  await at.page.locator(`[data-tab="${tab}"]`).click();
  await until(async () => (await at.page.locator('[data-view="settings"]').getAttribute('data-tab-shown')) === tab, `the ${tab} tab`);
};
const shot = async (name) => {
  const folder = process.env.VELUTRIN_E2E_SCREENSHOTS;
  if (!folder) return;
  mkdirSync(folder, { recursive: true });
  await at.page.screenshot({ path: join(folder, `settings-without-hook-${name}.png`) });
};

const HOOKED = {
  general: ['auto_layout_switch_enabled', 'modifier_watchdog_enabled', 'force_capslock_off_enabled'],
  keyboard: ['remap_hotkeys_enabled', 'mac_hotkeys_enabled'],
  mouse: ['mouse_side_buttons_enabled', 'horizontal_wheel_enabled'],
  voice: ['voice_enabled'],
};

test('the back end says the hooks do not see the user, and the tabs show what rests on them off and locked', async () => {
  const status = await control('get_hook_status');
  assert.equal(status.hooks_available, false);
  for (const [tab, keys] of Object.entries(HOOKED)) {
    await openTab(tab);
    for (const key of keys) {
      await until(async () => (await switchOf(key).getAttribute('aria-checked')) === 'false', `${key} shown off`);
      // The lock follows the hook status, which may come after the switch is first drawn off.
      await until(async () => await switchOf(key).isDisabled(), `${key} locked`);
    }
    await shot(tab);
  }
  await openTab('replacements');
  await at.page.locator('[data-no-hook-banner]').waitFor();
  const rules = await at.page.locator('[data-rule] [role="switch"]').evaluateAll((nodes) => nodes.map((n) => [n.getAttribute('aria-checked'), n.disabled]));
  assert.ok(rules.length >= 12, 'the built-in rules are listed');
  assert.deepEqual([...new Set(rules.map(String))], ['false,true'], 'every rule off and locked');
  await shot('replacements');
});

test('a served switch saves, and the file keeps the hooked choices as they were', async () => {
  await openTab('general');
  const before = (await control('e2e_applied_settings')).saved.general;
  assert.equal(before.auto_layout_switch_enabled, true);
  await switchOf('start_in_tray_enabled').click();
  const saved = await until(async () => {
    const now = (await control('e2e_applied_settings')).saved.general;
    return now.start_in_tray_enabled !== before.start_in_tray_enabled ? now : null;
  }, 'the served switch saved');
  for (const keys of Object.values(HOOKED)) {
    for (const key of keys) assert.equal(saved[key], before[key], `${key} kept in the file`);
  }
  assert.ok(saved.key_replacements.every((rule, index) => rule.enabled === before.key_replacements[index].enabled), 'the rules kept in the file');
});

// The touchpad block and the accessibility policy change Windows' own
// settings, which this build reaches only in its simulated session: the
// back end says so, the rows are off and locked, and the file keeps them.
test('the back end says it changes neither the touchpad nor the accessibility settings here, and those rows are locked', async () => {
  assert.deepEqual(await control('get_served_system_settings'), { touchpad_block: false, accessibility_shortcut_policy: false });
  const before = (await control('e2e_applied_settings')).saved.general;
  assert.equal(before.disable_windows_accessibility_shortcuts_enabled, true);
  for (const [tab, key] of [['general', 'disable_windows_accessibility_shortcuts_enabled'], ['mouse', 'block_touchpad']]) {
    await openTab(tab);
    await until(async () => (await switchOf(key).getAttribute('aria-checked')) === 'false', `${key} shown off`);
    // The lock follows the back end's answer, which may come after the
    // switch is first drawn off.
    await until(async () => await switchOf(key).isDisabled(), `${key} locked`);
    await switchOf(key).click({ force: true });
  }
  await shot('system-settings');
  const after = (await control('e2e_applied_settings')).saved.general;
  assert.equal(after.disable_windows_accessibility_shortcuts_enabled, true, 'the stored choice kept');
  assert.equal(after.block_touchpad, before.block_touchpad, 'the stored choice kept');
});
