// A save the back end refuses (the touchpad lock where the system has none, a
// refused start at login): the record is unchanged, so no change notice
// comes, and the page must read the stored record again to show it.
import { describe, expect, it } from 'vitest';
import { eventually, type StandInHost } from './standInHost';
import { settingsOf, settingsScript, useSettingsBrowser } from './settingsStandIn';

const { openSettings } = useSettingsBrowser();

const openTab = async (host: StandInHost, tab: string) => {
  await host.page.locator(`[data-tab="${tab}"]`).click();
  await eventually(async () => (await host.page.locator('[data-view="settings"]').getAttribute('data-tab-shown')) === tab, tab);
};
const switchOf = (host: StandInHost, key: string) => host.page.locator(`[data-setting="${key}"] [role="switch"]`);
const shownOn = async (host: StandInHost, key: string) => (await switchOf(host, key).getAttribute('aria-checked')) === 'true';
const later = (ms = 120) => new Promise((resolve) => setTimeout(resolve, ms));

describe('a refused save', () => {
  it('shows what is stored again after the alert', async () => {
    const host = await openSettings({
      ...settingsScript(),
      set_app_config: { error: 'Blocking the touchpad is not available on this system' },
    });
    await openTab(host, 'mouse');
    expect(await shownOn(host, 'block_touchpad')).toBe(false);
    const reads = host.callsOf('get_app_config').length;
    await switchOf(host, 'block_touchpad').click();
    await eventually(() => host.dialogs.length === 1, 'the alert');
    expect(host.dialogs[0]).toMatch(/^alert: Failed to save settings/);
    await eventually(async () => !(await shownOn(host, 'block_touchpad')), 'the switch shown off');
    expect(host.callsOf('get_app_config').length).toBe(reads + 1);
  });

  it('a newer save still on its way is not undone by the read; its answer brings the record', async () => {
    const host = await openSettings({ ...settingsScript(), set_app_config: { hold: true } });
    await openTab(host, 'mouse');
    await switchOf(host, 'block_touchpad').click();
    await switchOf(host, 'horizontal_wheel_enabled').click();
    await eventually(() => host.heldIds().length === 2, 'both saves sent');
    const [refused, accepted] = host.heldIds();
    const reads = host.callsOf('get_app_config').length;
    await host.release(refused, { error: 'Blocking the touchpad is not available on this system' });
    await eventually(() => host.dialogs.length === 1, 'the alert');
    await later();
    expect(host.callsOf('get_app_config').length).toBe(reads);
    expect(await shownOn(host, 'horizontal_wheel_enabled')).toBe(false);

    // The newer save went through without the refused change.
    host.setAnswer('get_app_config', { value: settingsOf({ horizontal_wheel_enabled: false }) });
    await host.release(accepted, { value: null });
    await eventually(() => host.callsOf('get_app_config').length === reads + 1, 'the record read again');
    await eventually(async () => !(await shownOn(host, 'block_touchpad')), 'the refused switch shown off');
    expect(await shownOn(host, 'horizontal_wheel_enabled')).toBe(false);
  });
});
