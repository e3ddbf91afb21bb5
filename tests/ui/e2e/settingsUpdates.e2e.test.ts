// The settings page's own updates panel (the plain form) against the stand-in host.
import { describe, expect, it } from 'vitest';
import { join } from 'node:path';
import { eventually, LINUX_WEB_VIEW, screenshotFolder, WINDOWS_WEB_VIEW, type StandInHost } from './standInHost';
import { TEXT_TABLES } from '../../../ui/src/i18n';
import { lookupText } from '../../../ui/src/runtime/texts';
import { settingsScript, useSettingsBrowser } from './settingsStandIn';

const { openSettings } = useSettingsBrowser();

// Noon UTC: the same calendar day in every time zone the test may run in.
const CHECKED_AT = Date.UTC(2026, 11, 17, 12) / 1000;

const STATUS = {
  state: 'current',
  current_version: '1.1.7',
  current_build: 117,
  available_version: null,
  downloaded: 0,
  total: null,
  checked_at: 0,
  remind_after: 0,
  install_directory: 'C:\\Users\\Ann\\AppData\\Local\\Velutrin',
};

const text = async (host: StandInHost, selector: string) => (await host.page.locator(selector).textContent()) ?? '';

async function openUpdates(status: Record<string, unknown>, general: Record<string, unknown> = {}, userAgent?: string) {
  const host = await openSettings(
    { ...settingsScript(general), get_update_status: { value: { ...STATUS, ...status } }, check_for_updates: { hold: true } },
    userAgent ? { userAgent } : {},
  );
  await host.page.locator('[data-tab="updates"]').click();
  await host.page.locator('[data-view="updates"] [data-role="current-version"]').waitFor();
  return host;
}

describe('the updates panel of the settings', () => {
  it('Check asks for a check, then for the status, and shows the status it gets; the buttons wait meanwhile', async () => {
    const host = await openUpdates({ state: 'idle' });
    expect(await text(host, '[data-role="update-state"]')).toBe('Check whether a newer version is available.');
    expect(await host.page.locator('[data-action="later"]').count()).toBe(0);
    await host.page.locator('[data-action="check"]').click();
    await eventually(() => host.callsOf('check_for_updates').length === 1, 'the check');
    expect(await host.page.locator('[data-action="check"]').isDisabled()).toBe(true);
    // A second press while the check runs sends nothing.
    await host.page.locator('[data-action="check"]').click({ force: true });
    const before = host.calls.length;
    host.setAnswer('get_update_status', { value: { ...STATUS, state: 'available', available_version: '1.2.0', checked_at: CHECKED_AT } });
    await host.release(host.callsOf('check_for_updates')[0].id, { value: true });
    await eventually(async () => (await text(host, '[data-role="update-state"]')) === 'An update is ready to download.', 'the new state');
    expect(host.calls.slice(before).map((call) => call.name)).toContain('get_update_status');
    expect(host.callsOf('check_for_updates')).toHaveLength(1);
    expect(await text(host, '[data-role="available-version"]')).toBe('New version: 1.2.0');
    expect(await host.page.locator('[data-action="check"]').isDisabled()).toBe(false);
    expect(await text(host, '[data-role="checked-at"]')).toMatch(/^Last checked: Dec 17, 2026, /);
  });

  it.each([
    ['en', /^Last checked: Dec 17, 2026, /, /^Update reminders paused until /],
    ['ru', /^Последняя проверка: 17 дек\. 2026 г\., /, /^Напоминания об обновлении приостановлены до /],
    ['de', /^Zuletzt geprüft: 17\.12\.2026, /, /^Update-Erinnerungen pausiert bis /],
    ['es', /^Última comprobación: 17 dic 2026, /, /^Recordatorios de actualización en pausa hasta /],
  ])('in %s the last check and a coming reminder are written in the page language', async (language, checked, deferred) => {
    const host = await openUpdates({ checked_at: CHECKED_AT, remind_after: Math.floor(Date.now() / 1000) + 86_400 }, { ui_language: language });
    await eventually(async () => checked.test(await text(host, '[data-role="checked-at"]')), `the checked line in ${language}`);
    expect(await text(host, '[data-role="remind-after"]')).toMatch(deferred);
  });

  // The Linux build downloads and verifies, but starts no installer: the
  // panel does not promise a restart there.
  it.each([
    ['linux', LINUX_WEB_VIEW, 'updates.safetyLinux'],
    ['windows', WINDOWS_WEB_VIEW, 'updates.safety'],
  ] as const)('on %s the panel says what an update does there, in four languages', async (system, userAgent, key) => {
    for (const language of ['en', 'ru', 'de', 'es'] as const) {
      const host = await openUpdates({}, { ui_language: language }, userAgent);
      await eventually(async () => (await text(host, '[data-role="safety"]')) === lookupText(TEXT_TABLES[language], key), `${language}`);
      await host.page.screenshot({ path: join(screenshotFolder(), `settings-updates-${system}-${language}.png`) });
    }
  });

  it('a reminder time already past is not shown, and neither is a last check of 0', async () => {
    const host = await openUpdates({ checked_at: 0, remind_after: Math.floor(Date.now() / 1000) - 60 });
    await new Promise((resolve) => setTimeout(resolve, 1200));
    expect(await host.page.locator('[data-role="remind-after"], [data-role="checked-at"]').count()).toBe(0);
  });
});
