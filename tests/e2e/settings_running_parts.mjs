// The settings page over the loopback host against the program's running
// parts (host started with --desktop): the keyboard hook and engine on a
// simulated Windows session the tests type into, the shortcut recorder fed by
// that session's keys, the dictionaries and the engine's workbench, the
// account against a fake web service on loopback TLS, dictation and the
// screenshot feature. The browser tests of those tabs share these helpers;
// each reads a change back from the part that runs with it, not only from
// the settings file.
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, before } from 'node:test';
import { LoopbackSession, until } from './loopback_session.mjs';

export const VK = { shift: 0x10, control: 0x11, menu: 0x12, k: 0x4b, j: 0x4a, oemComma: 0xbc };

// One back end with its running parts and the settings page on it, started
// before the file's tests and stopped after them.
export function runningPartsPage() {
  const at = { session: null, page: null, pageErrors: [], consoleLines: [] };
  before(async () => {
    at.session = await LoopbackSession.start({ hostArgs: ['--desktop'], keepHostLog: true });
    const { page, errors } = await at.session.open('settings');
    at.page = page;
    at.pageErrors = errors;
    page.on('console', (message) => at.consoleLines.push(message.text()));
    await page.setViewportSize({ width: 980, height: 720 });
    await page.locator('[data-view="settings"] [data-tab="general"]').waitFor();
  });
  after(async () => {
    await at.session?.stop();
  });

  const control = (command, args = {}) => at.session.call('settings', command, args);
  const desktop = () => control('e2e_desktop_state');
  const callsOf = async (command) => (await control('e2e_call_log', { label: 'settings' })).filter((c) => c === command).length;
  const key = (vk, down) => control('e2e_desktop_key', { vk, down });
  const tabShown = () => at.page.locator('[data-view="settings"]').getAttribute('data-tab-shown');
  return {
    at,
    control,
    desktop,
    callsOf,
    tabShown,
    key,
    applied: () => control('e2e_applied_settings'),
    typeKeys: async (keys) => (await control('e2e_desktop_type', { keys })).text,
    async openTab(tab) {
      await at.page.locator(`[data-tab="${tab}"]`).click();
      await until(async () => (await tabShown()) === tab, `the ${tab} tab`);
    },
    switchOf: (setting) => at.page.locator(`[data-setting="${setting}"] [role="switch"]`),
    chipsOf: (slot) => at.page.locator(`[data-hotkey="${slot}"] .vn-kbd`).allTextContents(),
    // What the tests saw, for a person to look at.
    async shot(name) {
      const folder = process.env.VELUTRIN_E2E_SCREENSHOTS;
      if (!folder) return;
      mkdirSync(folder, { recursive: true });
      await at.page.screenshot({ path: join(folder, `settings-running-${name}.png`), fullPage: true });
    },
    // Records a shortcut in the page's field through the back end's capture:
    // the keys go down and up on the simulated keyboard, not in the page.
    // Gives the count of saves before it.
    async record(slot, downs) {
      const page = at.page;
      const before = await callsOf('set_app_config');
      await page.locator(`[data-hotkey="${slot}"] [data-action="record"]`).click();
      await page.locator(`[data-hotkey="${slot}"][data-recording="true"]`).waitFor();
      await until(async () => (await desktop()).recording_shortcut, 'the capture armed in the back end');
      for (const vk of downs) await key(vk, true);
      for (const vk of [...downs].reverse()) await key(vk, false);
      await page.locator(`[data-hotkey="${slot}"][data-recording="false"]`).waitFor();
      await until(async () => (await callsOf('cancel_hotkey_capture')) > 0 && !(await desktop()).recording_shortcut, 'the capture ended');
      return before;
    },
  };
}
