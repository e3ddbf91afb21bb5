// The settings page frame and its hotkey fields against the stand-in host.
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { TEXT_TABLES } from '../../../ui/src/i18n';
import { lookupText } from '../../../ui/src/runtime/texts';
import { cutTexts } from './cutTexts';
import { eventually, screenshotFolder, StandInHost, type Answer } from './standInHost';
import { settingsScript, useSettingsBrowser } from './settingsStandIn';

const { openSettings } = useSettingsBrowser();

const shownTab = (host: StandInHost) => host.page.locator('[data-view="settings"]').getAttribute('data-tab-shown');
const activeTabs = (host: StandInHost) => host.page.locator('.vn-tab-btn--active').evaluateAll((nodes) => nodes.map((n) => n.getAttribute('data-tab')));
const lastSaved = (host: StandInHost) => {
  const saves = host.callsOf('set_app_config');
  return (saves[saves.length - 1]?.args.newConfig as { general: Record<string, unknown> } | undefined)?.general ?? {};
};

describe('the settings frame', () => {
  it('opens on general, not on the first tab, and takes a pending tab', async () => {
    const plain = await openSettings(settingsScript());
    expect(await shownTab(plain)).toBe('general');
    expect(await plain.page.locator('.vn-sidebar-tabs .vn-tab-btn').first().getAttribute('data-tab')).toBe('account');
    const pending = await openSettings({ ...settingsScript(), take_pending_settings_tab: { value: 'account' } });
    await eventually(async () => (await shownTab(pending)) === 'account', 'the pending tab');
    expect(await activeTabs(pending)).toEqual(['account']);
  });

  it('switches on "settings-open-tab"; an unknown id shows nothing and highlights nothing', async () => {
    const host = await openSettings(settingsScript());
    await host.emit('settings-open-tab', 'mouse');
    await eventually(async () => (await shownTab(host)) === 'mouse', 'the mouse tab');
    await host.emit('settings-open-tab', 42);
    await host.emit('settings-open-tab', 'no-such-tab');
    await eventually(async () => (await shownTab(host)) === 'no-such-tab', 'the unknown tab');
    expect(await activeTabs(host)).toEqual([]);
    expect(await host.page.locator('[data-settings-content] > div').evaluate((node) => node.childElementCount)).toBe(0);
  });

  it('a tests request while the debug log is off shows general; the tests tab comes at the bottom within 2 s and goes again', async () => {
    let debug = false;
    const host = await openSettings(
      { ...settingsScript(), take_pending_settings_tab: { value: 'tests' }, get_autoswitch_diagnostics: () => ({ value: { debug_log_enabled: debug } }) },
      { clock: true },
    );
    await eventually(() => host.callsOf('take_pending_settings_tab').length === 1, 'the pending tab read');
    await host.page.clock.runFor(50);
    expect(await shownTab(host)).toBe('general');
    expect(await host.page.locator('[data-tab="tests"]').count()).toBe(0);
    debug = true;
    await host.page.clock.runFor(2000);
    await eventually(async () => (await host.page.locator('.vn-sidebar-tabs .vn-tab-btn').last().getAttribute('data-tab')) === 'tests', 'the tests tab');
    expect(await host.page.locator('[data-tab="tests"]').getAttribute('class')).toContain('vn-tab-btn--dock-bottom');
    await host.page.locator('[data-tab="tests"]').click();
    expect(await shownTab(host)).toBe('tests');
    debug = false;
    await host.page.clock.runFor(2000);
    await eventually(async () => (await shownTab(host)) === 'general', 'back on general');
    expect(await host.page.locator('[data-tab="tests"]').count()).toBe(0);
  });

  it('an older diagnostics answer arriving last does not take the tests tab away', async () => {
    const host = await openSettings({ ...settingsScript(), get_autoswitch_diagnostics: { hold: true } }, { clock: true });
    await eventually(() => host.callsOf('get_autoswitch_diagnostics').length === 1, 'the first read');
    await host.page.clock.runFor(2000);
    await eventually(() => host.callsOf('get_autoswitch_diagnostics').length === 2, 'the second read');
    const [older, newer] = host.callsOf('get_autoswitch_diagnostics').map((call) => call.id);
    await host.release(newer, { value: { debug_log_enabled: true } });
    await host.page.locator('[data-tab="tests"]').waitFor();
    await host.release(older, { value: { debug_log_enabled: false } });
    await host.page.clock.runFor(20);
    await new Promise((resolve) => setTimeout(resolve, 50));
    expect(await host.page.locator('[data-tab="tests"]').count()).toBe(1);
  });

  it.each<[string, Answer, string | null]>([
    ['a build number', { value: 344 }, 'Build 344'],
    ['build 0', { value: 0 }, null],
    ['a failed read', { error: 'no build' }, null],
  ])('the build line for %s', async (_, answer, line) => {
    const host = await openSettings({ ...settingsScript(), get_build_number: answer });
    await eventually(() => host.callsOf('get_build_number').length === 1, 'the build read');
    await host.page.locator('.vn-tab-btn').first().waitFor();
    await new Promise((resolve) => setTimeout(resolve, 50));
    const shown = await host.page.locator('.vn-sidebar-build').allTextContents();
    expect(shown).toEqual(line === null ? [] : [line]);
  });

  it('a language change saves twice, both with the new language', async () => {
    const host = await openSettings(settingsScript());
    await host.page.locator('.vn-lang-select').selectOption('de');
    await eventually(() => host.callsOf('set_app_config').length === 2, 'both saves');
    const languages = host.callsOf('set_app_config').map((call) => (call.args.newConfig as { general: { ui_language: string } }).general.ui_language);
    expect(languages).toEqual(['de', 'de']);
    await host.page.locator('[data-tab="general"]', { hasText: 'Allgemein' }).waitFor();
  });

  it('a failed save alerts once and the switch shows the stored value again', async () => {
    const host = await openSettings({ ...settingsScript(), set_app_config: { error: 'disk full' } });
    const row = host.page.locator('[data-setting="clipboard_utm_cleanup"]');
    await host.page.locator('[data-tab="clipboard"]').click();
    await row.locator('[role="switch"]').click();
    await eventually(() => host.dialogs.length === 1, 'the alert');
    expect(host.dialogs).toEqual(['alert: Failed to save settings']);
    await eventually(async () => (await row.locator('[role="switch"]').getAttribute('aria-checked')) === 'true', 'the stored value shown');
    expect(host.consoleErrors.join('\n')).not.toContain('api_token');
  });

  it('nine switches flipped before the page renders again are all in the last save', async () => {
    const host = await openSettings(settingsScript());
    const before = await host.page.locator('[data-setting] [role="switch"]').evaluateAll((nodes) => nodes.map((n) => n.getAttribute('aria-checked') === 'true'));
    expect(before).toHaveLength(9);
    // One task: no render between the clicks, so each must build on the one before.
    await host.page.evaluate(() => document.querySelectorAll<HTMLButtonElement>('[data-setting] [role="switch"]').forEach((b) => b.click()));
    await eventually(() => host.callsOf('set_app_config').length === 9, 'nine saves');
    const keys = await host.page.locator('[data-setting]').evaluateAll((nodes) => nodes.map((n) => n.getAttribute('data-setting')!));
    const saved = lastSaved(host);
    expect(keys.map((key) => saved[key])).toEqual(before.map((on) => !on));
  });

  it('a language changed in another window is not undone by the next save here', async () => {
    const host = await openSettings(settingsScript());
    await host.emit('app-language-changed', 'es');
    await host.emit('app-theme-changed', 'dark');
    await host.page.locator('[data-tab="general"]', { hasText: 'General' }).waitFor();
    await host.page.locator('[data-setting="force_capslock_off_enabled"] [role="switch"]').click();
    await eventually(() => host.callsOf('set_app_config').length === 1, 'the save');
    expect(lastSaved(host)).toMatchObject({ ui_language: 'es', theme: 'dark', force_capslock_off_enabled: false });
  });

  it('a switch saved by another window is read again and kept by the next save here; an answer older than a save here is dropped', async () => {
    const host = await openSettings(settingsScript());
    await host.page.locator('[data-setting="force_capslock_off_enabled"]').waitFor();
    const elsewhere = settingsScript({ clipboard_history_enabled: false }).get_app_config;
    host.setAnswer('get_app_config', elsewhere);
    const readsBefore = host.callsOf('get_app_config').length;
    await host.emit('app-config-changed', null);
    await eventually(() => host.callsOf('get_app_config').length === readsBefore + 1, 'the read again');
    await host.page.locator('[data-setting="force_capslock_off_enabled"] [role="switch"]').click();
    await eventually(() => host.callsOf('set_app_config').length === 1, 'the save');
    expect(lastSaved(host)).toMatchObject({ clipboard_history_enabled: false, force_capslock_off_enabled: false });

    // A notice whose read is answered only after this page saved again: the
    // older answer must not take back the newer save.
    host.setAnswer('get_app_config', { hold: true });
    await host.emit('app-config-changed', null);
    await eventually(() => host.heldIds().length === 1, 'the held read');
    await host.page.locator('[data-setting="force_capslock_off_enabled"] [role="switch"]').click();
    await eventually(() => host.callsOf('set_app_config').length === 2, 'the second save');
    const older = settingsScript({ clipboard_history_enabled: true }).get_app_config;
    await host.release(host.heldIds()[0]!, older as Answer);
    await host.page.locator('[data-setting="force_capslock_off_enabled"] [role="switch"]').click();
    await eventually(() => host.callsOf('set_app_config').length === 3, 'the third save');
    expect(lastSaved(host)).toMatchObject({ clipboard_history_enabled: false, force_capslock_off_enabled: false });
  });

  it('asks for hook status every 3 s and diagnostics every 2 s', async () => {
    const host = await openSettings(settingsScript(), { clock: true });
    await eventually(() => host.callsOf('get_hook_status').length === 1, 'the first hook read');
    await host.page.clock.runFor(6000);
    await eventually(() => host.callsOf('get_hook_status').length === 3 && host.callsOf('get_autoswitch_diagnostics').length === 4, 'the timed reads');
  });

  it('cancels dictation at start, on leaving the voice tab and on every move between other tabs', async () => {
    const host = await openSettings(settingsScript());
    await eventually(() => host.callsOf('cancel_voice_recording').length === 1, 'the cancel at start');
    await host.page.locator('[data-tab="voice"]').click();
    await eventually(() => host.callsOf('get_voice_status').length >= 1, 'the voice tab');
    expect(host.callsOf('cancel_voice_recording')).toHaveLength(1);
    await host.page.locator('[data-tab="mouse"]').click();
    // Leaving the voice tab cancels twice (the tab's own end and the move to
    // another tab); both are counted before the next move, or a late second
    // one would be taken for the next move's.
    await eventually(() => host.callsOf('cancel_voice_recording').length === 3, 'the cancels on leaving voice');
    const afterVoice = host.callsOf('cancel_voice_recording').length;
    await host.page.locator('[data-tab="clipboard"]').click();
    await eventually(() => host.callsOf('cancel_voice_recording').length === afterVoice + 1, 'the cancel between other tabs');
  });

  it('Close hides the settings window through the back end', async () => {
    const host = await openSettings(settingsScript());
    await host.page.locator('.vn-footer-bar button').click();
    await eventually(() => host.callsOf('hide_app_window').length === 1, 'hide_app_window');
    expect(host.callsOf('hide_app_window')[0].args).toEqual({ label: 'settings' });
  });
});

const captured = (fields: Record<string, unknown>) => ({ vk: 0, scan_code: 0, ctrl: false, alt: false, shift: false, label: '', ...fields });

// While a field records, it asks for the keys in words: the whole request
// shows, in every language, in the settings window at its smallest.
describe('a recording hotkey field', () => {
  it.each([
    ['en', 'keyboard', 'alt_y'],
    ['ru', 'keyboard', 'clipboard_history'],
    ['de', 'voice', 'voice'],
    ['es', 'screenshots', 'screenshot'],
  ] as const)('in %s the %s tab\'s %s field shows its whole request', async (language, tab, slot) => {
    const host = await openSettings(settingsScript({ ui_language: language }), { viewport: { width: 900, height: 700 } });
    await host.page.locator(`[data-tab="${tab}"]`).click();
    await host.page.locator(`[data-hotkey="${slot}"] [data-action="record"]`).click();
    await eventually(async () => (await host.page.locator(`[data-hotkey="${slot}"]`).getAttribute('data-recording')) === 'true', 'recording');
    const request = lookupText(TEXT_TABLES[language], 'settings.hotkey.recording')!;
    const display = host.page.locator(`[data-hotkey="${slot}"] .vn-hotkey-recorder__display`);
    await eventually(async () => (await display.innerText()).includes(request), `the request ${request}`);
    expect(await cutTexts(host.page, `[data-hotkey="${slot}"] .vn-hotkey-recorder__display *`), `${language} ${slot}`).toEqual([]);
    await display.screenshot({ path: join(screenshotFolder(), `hotkey-recording-${slot}-${language}.png`) });
  });
});

describe('hotkey fields', () => {
  it('a result delivered by polling and twice by event saves once, then cancels the capture', async () => {
    const results: unknown[] = [null, captured({ ctrl: true, vk: 75, label: 'Ctrl+K' })];
    const host = await openSettings({ ...settingsScript(), take_hotkey_capture_result: () => ({ value: results.shift() ?? null }) }, { clock: true });
    await host.page.locator('[data-tab="keyboard"]').click();
    await host.page.locator('[data-hotkey="alt_y"] [data-action="record"]').click();
    await eventually(async () => (await host.page.locator('[data-hotkey="alt_y"]').getAttribute('data-recording')) === 'true', 'recording');
    await host.page.clock.runFor(80);
    await host.emit('hotkey-recorded', captured({ ctrl: true, vk: 75, label: 'Ctrl+K' }));
    await host.emit('hotkey-recorded', captured({ ctrl: true, vk: 75, label: 'Ctrl+K' }));
    await eventually(() => host.callsOf('cancel_hotkey_capture').length >= 1, 'the cancel');
    await host.page.clock.runFor(400);
    expect(host.callsOf('set_app_config')).toHaveLength(1);
    expect(lastSaved(host)).toMatchObject({ alt_y_hotkey_ctrl: true, alt_y_hotkey_alt: false, alt_y_hotkey_vk: 75 });
    const names = host.names().filter((name) => name === 'set_app_config' || name === 'cancel_hotkey_capture');
    expect(names.slice(0, 2)).toEqual(['set_app_config', 'cancel_hotkey_capture']);
    expect(await host.page.locator('[data-hotkey="alt_y"] .vn-kbd').allTextContents()).toEqual(['Ctrl', 'K']);
  });

  it('records a modifier-only chord from the page keys: Ctrl, Shift, release Shift', async () => {
    const host = await openSettings(settingsScript({ voice_hotkey_ctrl_enabled: false, voice_hotkey_alt_enabled: true, voice_hotkey_shift_enabled: false }));
    await host.page.locator('[data-tab="voice"]').click();
    await host.page.locator('[data-hotkey="voice"] [data-action="record"]').click();
    await eventually(() => host.callsOf('begin_modifier_hotkey_capture').length === 1, 'the modifier capture');
    await eventually(async () => (await host.page.locator('[data-hotkey="voice"]').getAttribute('data-recording')) === 'true', 'recording');
    await host.page.keyboard.down('Control');
    await host.page.keyboard.down('Shift');
    await eventually(async () => (await host.page.locator('[data-hotkey="voice"] .vn-kbd').allTextContents()).join('+') === 'Ctrl+Shift', 'the preview');
    await host.page.keyboard.up('Shift');
    await host.page.keyboard.up('Control');
    await eventually(() => host.callsOf('set_app_config').length === 1, 'the save');
    expect(lastSaved(host)).toMatchObject({ voice_hotkey_ctrl_enabled: true, voice_hotkey_alt_enabled: false, voice_hotkey_shift_enabled: true, voice_hotkey_vk: 0 });
  });

  it('refuses the dictation chord in Alt+Y, naming the voice slot, and keeps Alt+Y', async () => {
    const host = await openSettings(settingsScript());
    await host.page.locator('[data-tab="keyboard"]').click();
    await host.page.locator('[data-hotkey="alt_y"] [data-action="record"]').click();
    await eventually(async () => (await host.page.locator('[data-hotkey="alt_y"]').getAttribute('data-recording')) === 'true', 'recording');
    await host.emit('hotkey-recorded', captured({ ctrl: true, shift: true, label: 'Ctrl+Shift' }));
    await host.page.locator('[data-hotkey="alt_y"] [data-hotkey-error]').waitFor();
    expect(await host.page.locator('[data-hotkey="alt_y"] [data-hotkey-error]').textContent()).toBe('This shortcut is already used by: Voice dictation');
    // The message follows a language change, the slot's name with it.
    await host.emit('app-language-changed', 'de');
    await eventually(async () => (await host.page.locator('[data-hotkey="alt_y"] [data-action="record"]').textContent()) !== 'Record', 'German texts');
    expect(await host.page.locator('[data-hotkey="alt_y"] [data-hotkey-error]').textContent())
      .toBe('Dieses Tastenkürzel wird bereits verwendet von: Spracheingabe');
    expect(host.callsOf('set_app_config')).toHaveLength(0);
    expect(await host.page.locator('[data-hotkey="alt_y"] .vn-kbd').allTextContents()).toEqual(['Alt', 'Y']);
    await eventually(() => host.callsOf('cancel_hotkey_capture').length === 1, 'the cancel');
  });

  it('a key the page cannot name is left to the back end, which stores its real code', async () => {
    const host = await openSettings(settingsScript());
    await host.page.locator('[data-tab="keyboard"]').click();
    await host.page.locator('[data-hotkey="alt_n"] [data-action="record"]').click();
    await eventually(async () => (await host.page.locator('[data-hotkey="alt_n"]').getAttribute('data-recording')) === 'true', 'recording');
    await host.page.keyboard.press('Control+Backquote');
    await new Promise((resolve) => setTimeout(resolve, 100));
    const saves = host.callsOf('set_app_config').length;
    expect(saves === 0 || (lastSaved(host).alt_n_hotkey_vk as number) > 0).toBe(true);
    if (saves === 0) {
      await host.emit('hotkey-recorded', captured({ ctrl: true, vk: 192, label: 'Ctrl+`' }));
      await eventually(() => host.callsOf('set_app_config').length === 1, 'the save');
      expect(lastSaved(host)).toMatchObject({ alt_n_hotkey_ctrl: true, alt_n_hotkey_vk: 192 });
    }
  });

  it.each<[string, (host: StandInHost) => Promise<unknown>]>([
    ['leaving the tab', async (host) => host.page.locator('[data-tab="mouse"]').click()],
    ['the window losing the focus', async (host) => host.page.evaluate(() => window.dispatchEvent(new Event('blur')))],
    ['Escape in the page', async (host) => host.page.keyboard.press('Escape')],
  ])('%s ends a recording with a cancel', async (_, end) => {
    const host = await openSettings(settingsScript());
    await host.page.locator('[data-tab="keyboard"]').click();
    await host.page.locator('[data-hotkey="alt_y"] [data-action="record"]').click();
    await eventually(async () => (await host.page.locator('[data-hotkey="alt_y"]').getAttribute('data-recording')) === 'true', 'recording');
    await end(host);
    await eventually(() => host.callsOf('cancel_hotkey_capture').length === 1, 'the cancel');
    await host.emit('hotkey-recorded', captured({ ctrl: true, vk: 75, label: 'Ctrl+K' }));
    await new Promise((resolve) => setTimeout(resolve, 50));
    expect(host.callsOf('set_app_config')).toHaveLength(0);
  });

  it('ends a recording the back end gave up on after 15 s', async () => {
    const host = await openSettings(settingsScript(), { clock: true });
    await host.page.locator('[data-tab="keyboard"]').click();
    await host.page.locator('[data-hotkey="alt_y"] [data-action="record"]').click();
    await eventually(async () => (await host.page.locator('[data-hotkey="alt_y"]').getAttribute('data-recording')) === 'true', 'recording');
    // Effects start after a frame; page time stands still until moved.
    await host.page.clock.runFor(20);
    await eventually(() => host.callsOf('take_hotkey_capture_result').length >= 1, 'the first poll');
    await host.page.clock.runFor(14_900);
    expect(host.callsOf('cancel_hotkey_capture')).toHaveLength(0);
    await host.page.clock.runFor(100);
    await eventually(() => host.callsOf('cancel_hotkey_capture').length === 1, 'the cancel');
    const polls = host.callsOf('take_hotkey_capture_result').length;
    await host.page.clock.runFor(1000);
    expect(host.callsOf('take_hotkey_capture_result').length).toBe(polls);
  });

  it('starting a second recorder ends the first, which then takes no result', async () => {
    const host = await openSettings(settingsScript());
    await host.page.locator('[data-tab="keyboard"]').click();
    await host.page.locator('[data-hotkey="alt_y"] [data-action="record"]').click();
    await eventually(async () => (await host.page.locator('[data-hotkey="alt_y"]').getAttribute('data-recording')) === 'true', 'first recording');
    await host.page.locator('[data-hotkey="alt_n"] [data-action="record"]').click();
    await eventually(async () => (await host.page.locator('[data-hotkey="alt_n"]').getAttribute('data-recording')) === 'true', 'second recording');
    expect(await host.page.locator('[data-hotkey="alt_y"]').getAttribute('data-recording')).toBe('false');
    // Ending the first must not end the capture the second started.
    expect(host.callsOf('cancel_hotkey_capture')).toHaveLength(0);
    await host.emit('hotkey-recorded', captured({ ctrl: true, vk: 75, label: 'Ctrl+K' }));
    await eventually(() => host.callsOf('set_app_config').length === 1, 'the save');
    expect(lastSaved(host)).toMatchObject({ alt_n_hotkey_ctrl: true, alt_n_hotkey_vk: 75, alt_y_hotkey_vk: 89, alt_y_hotkey_alt: true });
  });

  it('a rejected start shows its text in red and stays idle', async () => {
    const host = await openSettings({ ...settingsScript(), begin_hotkey_capture: { error: 'Hotkey capture is not available' } });
    await host.page.locator('[data-tab="keyboard"]').click();
    await host.page.locator('[data-hotkey="alt_y"] [data-action="record"]').click();
    const error = host.page.locator('[data-hotkey="alt_y"] [data-hotkey-error]');
    await error.waitFor();
    expect(await error.textContent()).toBe('Hotkey capture is not available');
    expect(await error.evaluate((node) => getComputedStyle(node).color)).toMatch(/^rgb\((2[0-9]{2}), /);
    expect(await host.page.locator('[data-hotkey="alt_y"]').getAttribute('data-recording')).toBe('false');
  });

  it.each<[string, Record<string, unknown>, string, string[], Record<string, unknown>]>([
    ['Caps Lock for clipboard history stores Win+C', {}, 'clipboard_history', ['Win', 'C'],
      { clipboard_history_hotkey_win: true, clipboard_history_hotkey_vk: 67 }],
  ])('%s', async (_, general, slot, shown, saved) => {
    const host = await openSettings(settingsScript(general));
    await host.page.locator('[data-tab="keyboard"]').click();
    await host.page.locator(`[data-hotkey="${slot}"] [data-action="record"]`).click();
    await eventually(async () => (await host.page.locator(`[data-hotkey="${slot}"]`).getAttribute('data-recording')) === 'true', 'recording');
    await host.emit('hotkey-recorded', captured({ vk: 20, label: 'CapsLock' }));
    await eventually(() => host.callsOf('set_app_config').length === 1, 'the save');
    expect(lastSaved(host)).toMatchObject(saved);
    expect(await host.page.locator(`[data-hotkey="${slot}"] .vn-kbd`).allTextContents()).toEqual(shown);
  });

  it('clearing the screenshot hotkey shows "Not assigned"; the virtual-key link drops a scan code', async () => {
    const host = await openSettings(settingsScript({ screenshot_hotkey_ctrl: true, screenshot_hotkey_vk: 83, screenshot_hotkey_scan_code: 31 }));
    await host.page.locator('[data-tab="screenshots"]').click();
    await host.page.locator('[data-action="vk-only"]').click();
    await eventually(() => host.callsOf('set_app_config').length === 1, 'the first save');
    expect(lastSaved(host)).toMatchObject({ screenshot_hotkey_vk: 83, screenshot_hotkey_scan_code: 0 });
    expect(await host.page.locator('[data-action="vk-only"]').count()).toBe(0);
    await host.page.locator('[data-hotkey="screenshot"] [data-action="clear"]').click();
    await eventually(() => host.callsOf('set_app_config').length === 2, 'the second save');
    expect(lastSaved(host)).toMatchObject({ screenshot_hotkey_enabled: true, screenshot_hotkey_ctrl: false, screenshot_hotkey_vk: 0, screenshot_hotkey_scan_code: 0 });
    expect(await host.page.locator('[data-hotkey="screenshot"] .vn-kbd').allTextContents()).toEqual(['Not assigned']);
  });
});
