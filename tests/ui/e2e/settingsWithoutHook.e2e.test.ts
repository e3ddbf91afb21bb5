// The settings tabs where the hook status says the keyboard hook does not
// see the user (the Linux build): a feature that rests on the hook is not
// shown as working, the tab says why, and the user's stored switches are
// left as they are.
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { TEXT_TABLES } from '../../../ui/src/i18n';
import { lookupText } from '../../../ui/src/runtime/texts';
import { eventually, LINUX_WEB_VIEW, screenshotFolder, WINDOWS_WEB_VIEW, type StandInHost } from './standInHost';
import { HEALTHY_HOOKS, settingsScript, useSettingsBrowser } from './settingsStandIn';

const { openSettings } = useSettingsBrowser();

// What the Linux back end answers: the counts of its simulated hooks, and
// that they do not see the user's keys.
const LINUX_HOOKS = {
  ...HEALTHY_HOOKS,
  hooks_available: false,
  message: 'The keyboard hook is not available on this system: layout switching, key remaps and the dictation shortcut are off.',
};

const openTab = async (host: StandInHost, tab: string) => {
  await host.page.locator(`[data-tab="${tab}"]`).click();
  await eventually(async () => (await host.page.locator('[data-view="settings"]').getAttribute('data-tab-shown')) === tab, tab);
};

// Per tab: the switches that rest on the hook, and one beside them that
// does not and stays as it is.
const TABS = [
  { tab: 'general', hooked: ['modifier_watchdog_enabled', 'force_capslock_off_enabled', 'auto_layout_switch_enabled', 'accidental_shift_correction_enabled', 'auto_layout_switch_skip_terminals_enabled'], plain: 'start_in_tray_enabled', reason: 'settings.needsKeyboardHook' },
  { tab: 'keyboard', hooked: ['remap_hotkeys_enabled', 'mac_hotkeys_enabled', 'chrome_hotkeys_enabled'], plain: 'ai_hotkeys_enabled', reason: 'settings.needsKeyboardHook' },
  { tab: 'mouse', hooked: ['mouse_side_buttons_enabled', 'horizontal_wheel_enabled'], plain: 'block_touchpad', reason: 'settings.needsMouseHook' },
] as const;

const switchOf = (host: StandInHost, key: string) => host.page.locator(`[data-setting="${key}"] [role="switch"]`);

describe('settings tabs without the keyboard hook', () => {
  describe.each([
    ['en', 'light'],
    ['ru', 'dark'],
    ['de', 'light'],
    ['es', 'dark'],
  ] as const)('in %s, %s', (language, theme) => {
    const script = () => ({ ...settingsScript({ ui_language: language, theme }), get_hook_status: { value: LINUX_HOOKS } });

    it.each(TABS)('the $tab tab shows its hook features off, says why and saves nothing for them', async ({ tab, hooked, plain, reason }) => {
      const needsHook = lookupText(TEXT_TABLES[language], reason);
      const host = await openSettings(script(), { dark: theme === 'dark' });
      await openTab(host, tab);
      for (const key of hooked) {
        const row = host.page.locator(`[data-setting="${key}"]`);
        await eventually(async () => (await switchOf(host, key).getAttribute('aria-checked')) === 'false', `${key} shown off`);
        expect(await switchOf(host, key).isDisabled(), `${key} locked`).toBe(true);
        expect(needsHook, 'the reason has a text').toBeTruthy();
        expect(await row.innerText(), key).toContain(needsHook);
        await switchOf(host, key).click({ force: true });
      }
      // The feature beside them is served and works as before.
      expect(await switchOf(host, plain).isDisabled(), plain).toBe(false);
      await switchOf(host, plain).click();
      await eventually(() => host.callsOf('set_app_config').length === 1, 'the save of the served switch');
      const saved = (host.callsOf('set_app_config')[0].args.newConfig as { general: Record<string, unknown> }).general;
      // The stored choices of the hook features travel unchanged.
      for (const key of hooked) expect(saved[key], key).toBe(true);
      await host.page.screenshot({ path: join(screenshotFolder(), `settings-${tab}-without-hook-${language}-${theme}.png`) });
    });

    it('the key remapping tab says no rule works here, shows every rule off and keeps the stored ones', async () => {
      const host = await openSettings(script(), { dark: theme === 'dark' });
      await openTab(host, 'replacements');
      const banner = host.page.locator('[data-no-hook-banner]');
      await banner.waitFor();
      expect(await banner.innerText()).toBe(lookupText(TEXT_TABLES[language], 'settings.keyReplacements.noHook'));
      const switches = host.page.locator('[data-rule] [role="switch"]');
      await eventually(async () => (await switches.count()) === 4, 'the four rules');
      expect(await switches.evaluateAll((nodes) => nodes.map((n) => [n.getAttribute('aria-checked'), (n as HTMLButtonElement).disabled]))).toEqual(
        Array.from({ length: 4 }, () => ['false', true]),
      );
      await switches.first().click({ force: true });
      await new Promise((resolve) => setTimeout(resolve, 60));
      expect(host.callsOf('set_app_config')).toHaveLength(0);
      await host.page.screenshot({ path: join(screenshotFolder(), `settings-replacements-without-hook-${language}-${theme}.png`) });
    });
  });

  it.each(['en', 'ru', 'de', 'es'] as const)('in %s the text replacement tab says its rules work only with the keyboard hook', async (language) => {
    const rules = [
      { id: 'a', enabled: true, source: 'teh', target: 'the', description: 'teh → the' },
      { id: 'b', enabled: true, source: 'brb', target: 'be right back', description: 'Chat' },
    ];
    const host = await openSettings({ ...settingsScript({ ui_language: language, text_replacements: rules }), get_hook_status: { value: LINUX_HOOKS } });
    await openTab(host, 'text-replacements');
    const banner = host.page.locator('[data-no-hook-banner]');
    await banner.waitFor();
    expect(await banner.innerText()).toBe(lookupText(TEXT_TABLES[language], 'settings.textReplacements.noHook'));
    const zhe = switchOf(host, 'zhe_to_colon_enabled');
    expect([await zhe.getAttribute('aria-checked'), await zhe.isDisabled()]).toEqual(['false', true]);
    const switches = host.page.locator('[data-rule] [role="switch"]');
    await eventually(async () => (await switches.count()) === 2, 'the two rules');
    expect(await switches.evaluateAll((nodes) => nodes.map((n) => [n.getAttribute('aria-checked'), (n as HTMLButtonElement).disabled]))).toEqual([
      ['false', true],
      ['false', true],
    ]);
    await host.page.screenshot({ path: join(screenshotFolder(), `settings-text-replacements-without-hook-${language}.png`) });
  });

  it('with the hook every switch and rule stays as stored and works', async () => {
    const host = await openSettings(settingsScript());
    for (const { tab, hooked } of TABS) {
      await openTab(host, tab);
      for (const key of hooked) {
        await eventually(async () => (await switchOf(host, key).getAttribute('aria-checked')) === 'true', `${key} on`);
        expect(await switchOf(host, key).isDisabled(), key).toBe(false);
      }
    }
    await openTab(host, 'replacements');
    expect(await host.page.locator('[data-no-hook-banner]').count()).toBe(0);
    await host.page.locator('[data-rule="keyboard_alt_c_ctrl_c"] [role="switch"]').click();
    await eventually(() => host.callsOf('set_app_config').length === 1, 'the rule switched');
  });
});

// The touchpad block switches a Windows device and the accessibility
// policy writes Windows' accessibility settings; where the back end says it
// changes neither (the Linux build), the rows are off, locked and say why,
// and the user's stored choices travel unchanged with any other save.
const NOT_SERVED = { touchpad_block: false, accessibility_shortcut_policy: false };
const SYSTEM_ROWS = [
  { tab: 'general', key: 'disable_windows_accessibility_shortcuts_enabled', reason: 'settings.needsWindowsAccessibility', plain: 'start_in_tray_enabled' },
  { tab: 'mouse', key: 'block_touchpad', reason: 'settings.needsWindowsDevices', plain: null },
] as const;

describe('system settings the program cannot change here', () => {
  describe.each([
    ['en', 'light'],
    ['ru', 'dark'],
    ['de', 'dark'],
    ['es', 'light'],
  ] as const)('in %s, %s', (language, theme) => {
    it.each(SYSTEM_ROWS)('the $key row shows off, locked, says why and keeps the stored choice', async ({ tab, key, reason, plain }) => {
      const host = await openSettings(
        { ...settingsScript({ ui_language: language, theme, block_touchpad: true, disable_windows_accessibility_shortcuts_enabled: true }), get_served_system_settings: { value: NOT_SERVED } },
        { dark: theme === 'dark' },
      );
      await openTab(host, tab);
      const why = lookupText(TEXT_TABLES[language], reason);
      expect(why, 'the reason has a text').toBeTruthy();
      await eventually(async () => (await switchOf(host, key).getAttribute('aria-checked')) === 'false', `${key} shown off`);
      expect(await switchOf(host, key).isDisabled(), `${key} locked`).toBe(true);
      expect(await host.page.locator(`[data-setting="${key}"]`).innerText()).toContain(why);
      // Off and locked, the row has not the highlight that reads as "on".
      expect(await host.page.locator(`[data-setting="${key}"].vn-row--accent`).count(), `${key} highlighted`).toBe(0);
      await switchOf(host, key).click({ force: true });
      await new Promise((resolve) => setTimeout(resolve, 60));
      expect(host.callsOf('set_app_config'), 'a locked row saves nothing').toHaveLength(0);
      if (plain) {
        await switchOf(host, plain).click();
        await eventually(() => host.callsOf('set_app_config').length === 1, 'the save of the served switch');
        const saved = (host.callsOf('set_app_config')[0].args.newConfig as { general: Record<string, unknown> }).general;
        expect(saved[key], key).toBe(true);
      }
      await host.page.screenshot({ path: join(screenshotFolder(), `settings-${tab}-system-unserved-${language}-${theme}.png`) });
    });
  });

  it('where the back end serves them, both rows show the stored choice and work', async () => {
    const host = await openSettings({
      ...settingsScript({ block_touchpad: true, disable_windows_accessibility_shortcuts_enabled: true }),
      get_served_system_settings: { value: { touchpad_block: true, accessibility_shortcut_policy: true } },
    });
    for (const { tab, key } of SYSTEM_ROWS) {
      await openTab(host, tab);
      await eventually(async () => (await switchOf(host, key).getAttribute('aria-checked')) === 'true', `${key} on`);
      expect(await switchOf(host, key).isDisabled(), key).toBe(false);
    }
    await switchOf(host, 'block_touchpad').click();
    await eventually(() => host.callsOf('set_app_config').length === 1, 'the touchpad switched');
  });
});

// The start at sign-in is the desktop's own: the Windows build registers it
// in Windows startup, the Linux build writes an autostart entry, and the row
// says which.
describe('the start at sign-in', () => {
  it.each([
    ['en', 'linux'],
    ['ru', 'linux'],
    ['de', 'linux'],
    ['es', 'linux'],
    ['en', 'windows'],
    ['de', 'windows'],
  ] as const)('in %s on %s names the desktop\'s own start', async (language, system) => {
    const host = await openSettings(settingsScript({ ui_language: language }), { userAgent: system === 'linux' ? LINUX_WEB_VIEW : WINDOWS_WEB_VIEW });
    const row = host.page.locator('[data-setting="launch_on_windows_startup_enabled"]');
    const table = TEXT_TABLES[language];
    await eventually(async () => (await row.innerText()).includes(lookupText(table, 'settings.launchOnStartup')!), 'the row in the page language');
    if (system === 'linux') expect(await row.innerText()).not.toContain('Windows');
    else expect(await row.innerText()).toContain('Windows');
    const expected = lookupText(table, system === 'linux' ? 'settings.launchOnStartupDescLinux' : 'settings.launchOnStartupDesc');
    expect(expected, 'the text').toBeTruthy();
    expect(await row.innerText()).toContain(expected);
  });
});
