// The settings tabs against the stand-in host: what each control sends and shows.
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { TEXT_TABLES } from '../../../ui/src/i18n';
import { fillPlaceholders, lookupText } from '../../../ui/src/runtime/texts';
import { cutMenus, cutPlaceholders, cutTexts } from './cutTexts';
import { eventually, screenshotFolder, type StandInHost } from './standInHost';
import { DEFAULT_GENERAL, HEALTHY_HOOKS, screenshotFolderCheck, settingsOf, settingsScript, useSettingsBrowser } from './settingsStandIn';

const { openSettings } = useSettingsBrowser();

const lastSaved = (host: StandInHost) => {
  const saves = host.callsOf('set_app_config');
  return (saves[saves.length - 1]?.args.newConfig as { general: Record<string, unknown> } | undefined)?.general ?? {};
};
const openTab = async (host: StandInHost, tab: string) => {
  await host.page.locator(`[data-tab="${tab}"]`).click();
  await eventually(async () => (await host.page.locator('[data-view="settings"]').getAttribute('data-tab-shown')) === tab, tab);
};
const later = (ms = 60) => new Promise((resolve) => setTimeout(resolve, ms));

describe('account tab', () => {
  it('an empty token says so in both rows and reads no profile', async () => {
    const host = await openSettings(settingsScript());
    await openTab(host, 'account');
    const lines = host.page.locator('[data-account-line]');
    await eventually(async () => (await lines.allTextContents()).every((text) => text === 'Log in via the site so the app can get the token'), 'the missing-token line');
    expect(await lines.count()).toBe(2);
    expect(host.callsOf('get_velutrin_account_profile')).toHaveLength(0);
    expect(await host.page.locator('[data-profile-tiles]').count()).toBe(0);
  });

  it('typing "ab" saves twice and reads twice; the first answer arriving last is ignored', async () => {
    const host = await openSettings({ ...settingsScript(), get_velutrin_account_profile: { hold: true } });
    await openTab(host, 'account');
    await host.page.locator('#api-token').pressSequentially('ab');
    await eventually(() => host.callsOf('get_velutrin_account_profile').length === 2, 'two profile reads');
    expect(host.callsOf('set_app_config').map((call) => (call.args.newConfig as { general: { api_token: string } }).general.api_token)).toEqual(['a', 'ab']);
    const [first, second] = host.callsOf('get_velutrin_account_profile').map((call) => call.id);
    await host.release(second, { value: { login: '', email: 'new@example.org', plan_name: 'Pro', monthly_tokens_remaining: 5, monthly_token_limit: 10, monthly_tokens_used: 5, monthly_period_start: '2026-12-01' } });
    await host.release(first, { error: 'Invalid token' });
    await host.page.locator('[data-profile-tiles]').waitFor();
    await later();
    const tiles = await host.page.locator('[data-profile-tiles] .vn-label').allTextContents();
    // An empty login shows the e-mail in its place.
    expect(tiles).toEqual(['new@example.org', 'new@example.org', 'Pro', '5 / 10', '5', '2026-12-01']);
    expect(await host.page.locator('[data-account-line="connect"]').textContent()).toBe('Account data loaded');
    expect(host.consoleErrors.join('\n')).not.toContain('ab');
  });

  it('the missing-token line follows a change of the page language at once', async () => {
    const host = await openSettings(settingsScript());
    await openTab(host, 'account');
    const lines = host.page.locator('[data-account-line]');
    await eventually(async () => (await lines.allTextContents()).every((text) => text === 'Log in via the site so the app can get the token'), 'the English line');
    await host.emit('app-language-changed', 'ru');
    await eventually(async () => (await host.page.locator('[data-tab="account"]').textContent()) === 'Аккаунт', 'the page in Russian');
    expect(await lines.allTextContents()).toEqual(['Войдите через сайт, чтобы приложение получило токен', 'Войдите через сайт, чтобы приложение получило токен']);
    // A message of the account service is its own text, in no page language.
    host.setAnswer('get_velutrin_account_profile', { error: 'Invalid or expired token' });
    await host.page.locator('#api-token').fill('x');
    await eventually(async () => (await lines.allTextContents()).every((text) => text === 'Invalid or expired token'), 'the service message');
    await host.emit('app-language-changed', 'de');
    await eventually(async () => (await host.page.locator('[data-tab="account"]').textContent()) === 'Konto', 'the page in German');
    expect(await lines.allTextContents()).toEqual(['Invalid or expired token', 'Invalid or expired token']);
  });

  it('"velutrin-account-updated" reads the settings again and shows the profile of the new token', async () => {
    let token = '';
    const host = await openSettings({ ...settingsScript(), get_app_config: () => ({ value: settingsOf({ api_token: token }) }) });
    await openTab(host, 'account');
    await eventually(async () => (await host.page.locator('[data-account-line="connect"]').textContent()) === 'Log in via the site so the app can get the token', 'no token yet');
    const reads = host.callsOf('get_app_config').length;
    // The sign-in finished in another window (the AI editor's note).
    token = 'fresh-token';
    await host.emit('velutrin-account-updated', null);
    await host.page.locator('[data-profile-tiles]').waitFor();
    expect(host.callsOf('get_app_config').length).toBe(reads + 1);
    expect(host.callsOf('get_velutrin_account_profile').length).toBeGreaterThanOrEqual(1);
    expect(await host.page.locator('#api-token').inputValue()).toBe('fresh-token');
    expect(await host.page.locator('[data-account-line="refresh"]').textContent()).toBe('Account data loaded');
    expect(host.callsOf('set_app_config')).toHaveLength(0);
    // On another tab the event reads the settings and the profile all the same.
    await openTab(host, 'general');
    const profileReads = host.callsOf('get_velutrin_account_profile').length;
    await host.emit('velutrin-account-updated', null);
    await eventually(() => host.callsOf('get_velutrin_account_profile').length === profileReads + 1, 'the profile read on another tab');
    expect(host.callsOf('get_app_config').length).toBe(reads + 2);
  });

  it('a blank typed at the ends never reaches the token', async () => {
    const host = await openSettings(settingsScript());
    await openTab(host, 'account');
    await host.page.locator('#api-token').pressSequentially(' x ');
    await eventually(() => host.callsOf('set_app_config').length === 3, 'three saves');
    expect(lastSaved(host).api_token).toBe('x');
    expect(await host.page.locator('#api-token').inputValue()).toBe('x');
  });
});

describe('voice tab', () => {
  const noModel = { model_installed: false, partial_download_present: false, partial_download_bytes: 0, partial_download_total: 0, recording: false, downloading: false, error: null };

  it('switching dictation on without a model asks first; declining changes nothing', async () => {
    const host = await openSettings({ ...settingsScript({ voice_enabled: false }), get_voice_status: { value: noModel } });
    await openTab(host, 'voice');
    await host.page.locator('[data-setting="voice_enabled"] [role="switch"]').click();
    await eventually(() => host.dialogs.length === 1, 'the question');
    expect(host.dialogs[0]).toMatch(/^confirm: Download the model first/);
    await later();
    expect(host.callsOf('set_app_config')).toHaveLength(0);
    expect(host.callsOf('download_parakeet_model')).toHaveLength(0);
  });

  it('accepting downloads, takes the record the back end switched on and names the hotkey', async () => {
    let installed = false;
    const host = await openSettings({
      ...settingsScript({ voice_enabled: false }),
      get_voice_status: () => ({ value: { ...noModel, model_installed: installed } }),
      download_parakeet_model: { hold: true },
    });
    host.acceptConfirm = true;
    await openTab(host, 'voice');
    await host.page.locator('[data-setting="voice_enabled"] [role="switch"]').click();
    await eventually(() => host.callsOf('download_parakeet_model').length === 1, 'the download');
    const channel = (host.callsOf('download_parakeet_model')[0].args.onProgress as { __vnChannel?: number; id?: number });
    const channelId = Number(Object.values(channel)[0]);
    await host.sendChannel(channelId, { downloaded: 2048, total: 0, percentage: 10, stage: 'downloading', resumable: false, indeterminate: false });
    await eventually(async () => /size unknown$|size unknown ·/.test((await host.page.locator('[data-progress-line]').textContent()) ?? ''), 'the progress line');
    expect(await host.page.locator('[data-progress-line]').textContent()).not.toMatch(/%/);
    installed = true;
    host.setAnswer('get_app_config', { value: { actions: {}, general: { ...lastSaved(host), voice_enabled: true, voice_hotkey_alt_enabled: true, voice_hotkey_ctrl_enabled: false, voice_hotkey_shift_enabled: false, ui_language: 'en', theme: 'light' } } });
    await host.release(host.callsOf('download_parakeet_model')[0].id, { value: null });
    await eventually(() => host.dialogs.length === 2, 'the alert');
    expect(host.dialogs[1]).toMatch(/^alert: Model downloaded\. Voice dictation is enabled\. Hold Alt in any app/);
    await eventually(async () => (await host.page.locator('[data-setting="voice_enabled"] [role="switch"]').getAttribute('aria-checked')) === 'true', 'the switch on');
    expect(host.callsOf('set_app_config')).toHaveLength(0);
  });
  it('a failed download is told inside the page in its language, with the system\'s reason as detail', async () => {
    const reason = "Failed to start download: Couldn't resolve host name";
    let status: Record<string, unknown> = noModel;
    const host = await openSettings({
      ...settingsScript({ voice_enabled: false }),
      get_voice_status: () => ({ value: status }),
      download_parakeet_model: () => {
        // The back end keeps the reason as the voice status's last error.
        status = { ...noModel, error: reason };
        return { error: reason };
      },
    });
    await openTab(host, 'voice');
    await host.emit('app-language-changed', 'ru');
    await eventually(async () => (await host.page.locator('[data-tab="voice"]').textContent()) === 'Голосовой ввод', 'the page in Russian');
    await host.page.locator('[data-action="download-model"]').click();
    const failure = host.page.locator('[data-download-failure]');
    const russian = lookupText(TEXT_TABLES.ru, 'settings.voiceModelDownloadFailed')!.replace('{error}', () => reason);
    await eventually(async () => (await failure.count()) === 1 && (await failure.textContent()) === russian, 'the failure in Russian');
    expect(await failure.getAttribute('role')).toBe('alert');
    await host.emit('app-language-changed', 'de');
    const german = lookupText(TEXT_TABLES.de, 'settings.voiceModelDownloadFailed')!.replace('{error}', () => reason);
    await eventually(async () => (await failure.textContent()) === german, 'the failure in German');
    // Told once, in the page: no browser dialog, and the reason not twice.
    expect(host.dialogs).toEqual([]);
    expect(await host.page.locator('[data-model-panel]').textContent()).not.toContain(`${reason}${reason}`);
    expect((await host.page.locator('[data-model-panel]').textContent())!.split(reason)).toHaveLength(2);
    await host.page.locator('[data-model-panel]').screenshot({ path: `${process.env.UI_SCREENSHOT_DIR ?? '/tmp'}/settings-voice-download-failed-de.png` });
    // A new download starts without the old failure.
    host.setAnswer('download_parakeet_model', { hold: true });
    await host.page.locator('[data-action="download-model"]').click();
    await eventually(async () => (await failure.count()) === 0, 'the failure gone');
  });

  it('a resumed download shows no speed until bytes arrive, then the speed of those alone', async () => {
    const partial = { ...noModel, partial_download_present: true, partial_download_bytes: 500 * 1024, partial_download_total: 1000 * 1024 };
    const host = await openSettings({
      ...settingsScript({ voice_enabled: false }),
      get_voice_status: { value: partial },
      probe_parakeet_model_download_progress: { error: 'no size yet' },
      download_parakeet_model: { hold: true },
    });
    await openTab(host, 'voice');
    await host.page.locator('[data-action="download-model"]').click();
    await eventually(() => host.callsOf('download_parakeet_model').length === 1, 'the download');
    // The bytes on disk are not a speed: nothing has arrived yet.
    await eventually(async () => /500 KB \/ 1,000 KB/.test((await host.page.locator('[data-progress-line]').textContent()) ?? ''), 'the resumed line');
    expect(await host.page.locator('[data-progress-line]').textContent()).not.toMatch(/speed/);
    // 100 KB arrive after at least a second: at most 100 KB/s. Counting the
    // 500 KB that were on disk would show several times that.
    await new Promise((done) => setTimeout(done, 1000));
    const channel = host.callsOf('download_parakeet_model')[0].args.onProgress as Record<string, unknown>;
    await host.sendChannel(Number(Object.values(channel)[0]), { downloaded: 600 * 1024, total: 1000 * 1024, percentage: 60, stage: 'downloading', resumable: true, indeterminate: false });
    await eventually(async () => /speed/.test((await host.page.locator('[data-progress-line]').textContent()) ?? ''), 'the speed');
    const speed = /avg speed: ([\d.,]+) (KB|MB)\/s/.exec((await host.page.locator('[data-progress-line]').textContent()) ?? '');
    expect(speed).not.toBeNull();
    expect(Number(speed![1].replace(/,/g, '')) * (speed![2] === 'MB' ? 1024 : 1)).toBeLessThanOrEqual(100);
    await host.release(host.callsOf('download_parakeet_model')[0].id, { value: null });
  });
});

// The dictation chord is the keyboard hook's alone: where the hook status
// says the hook does not see the user (the Linux build), the voice tab and
// the word after a download name no chord, the default nor the configured one.
// How each language says "from any app", which would tell of dictation
// served from some other place.
const ANY_APP: Record<string, string> = { en: 'from any app', ru: 'из любого приложения', de: 'aus jeder App', es: 'desde cualquier aplicación' };

describe('voice tab without the keyboard hook', () => {
  const noModel = { model_installed: false, partial_download_present: false, partial_download_bytes: 0, partial_download_total: 0, recording: false, downloading: false, error: null };
  const chordGeneral = { voice_enabled: false, voice_hotkey_ctrl_enabled: true, voice_hotkey_alt_enabled: true, voice_hotkey_shift_enabled: false };

  it.each(['en', 'ru', 'de', 'es'])('in %s the tab and the download alert say the hook is missing, not a chord', async (language) => {
    let installed = false;
    const host = await openSettings({
      ...settingsScript({ ...chordGeneral, ui_language: language }),
      get_hook_status: { value: { ...HEALTHY_HOOKS, hooks_available: false } },
      get_voice_status: () => ({ value: { ...noModel, model_installed: installed } }),
      download_parakeet_model: { hold: true },
    });
    const noHook = lookupText(TEXT_TABLES[language], 'notice.voiceNoHook')!;
    await openTab(host, 'voice');
    const tab = host.page.locator('[data-model-panel]').locator('xpath=ancestor::section[1]');
    await eventually(async () => (await tab.innerText()).includes(noHook), 'the tab tells that the hook is missing');
    // What shows, the keys held in a shortcut field among it.
    const fields = await tab.locator('input').evaluateAll((inputs) => inputs.map((input) => (input as HTMLInputElement).value));
    const shown = [await tab.innerText(), ...fields].join('\n');
    for (const chord of ['Ctrl+Shift', 'Ctrl+Alt']) expect(shown).not.toContain(chord);
    expect(shown).not.toContain('{hotkey}');
    await host.page.screenshot({ path: join(screenshotFolder(), `settings-voice-without-hook-${language}.png`) });

    await host.page.locator('[data-action="download-model"]').click();
    await eventually(() => host.callsOf('download_parakeet_model').length === 1, 'the download');
    installed = true;
    host.setAnswer('get_app_config', { value: settingsOf({ ...chordGeneral, voice_enabled: true, ui_language: language }) });
    await host.release(host.callsOf('download_parakeet_model')[0].id, { value: null });
    await eventually(() => host.dialogs.length === 1, 'the alert');
    expect(host.dialogs[0]).toBe(`alert: ${lookupText(TEXT_TABLES[language], 'voice.enabledAfterDownloadNoHook')}`);
    for (const chord of ['Ctrl+Shift', 'Ctrl+Alt']) expect(host.dialogs[0]).not.toContain(chord);
    // Nothing here can start a recording: the word after the download says
    // so, and neither it nor the tab tells of dictation working or enabled.
    const table = TEXT_TABLES[language];
    const enabled = lookupText(table, 'voice.enabledAfterDownload')!.split('.')[1].trim();
    expect(enabled.length).toBeGreaterThan(8);
    expect(host.dialogs[0], 'the alert').not.toContain(enabled);
    expect(host.dialogs[0], 'the alert').toContain(noHook);
    expect(noHook, 'dictation from somewhere else').not.toContain(ANY_APP[language]);
    for (const key of ['voice_enabled', 'voice_dictation_sounds_enabled', 'voice_restore_clipboard', 'voice_live_mode_enabled']) {
      const shown = host.page.locator(`[data-setting="${key}"] [role="switch"]`);
      expect([await shown.getAttribute('aria-checked'), await shown.isDisabled()], `${key} off and locked`).toEqual(['false', true]);
    }
  });
});

describe('voice tab in a German system with the page in English', () => {
  it('writes the kilobytes with the system\'s digit grouping, not the page language\'s', async () => {
    const partial = { model_installed: false, partial_download_present: true, partial_download_bytes: 1234 * 1024, partial_download_total: 56789 * 1024, recording: false, downloading: false, error: null };
    const host = await openSettings(
      { ...settingsScript({ voice_enabled: false }), get_voice_status: { value: partial }, probe_parakeet_model_download_progress: { value: null }, download_parakeet_model: { hold: true } },
      { locale: 'de-DE' },
    );
    await openTab(host, 'voice');
    await host.page.locator('[data-action="download-model"]').click();
    await eventually(async () => /KB/.test((await host.page.locator('[data-progress-line]').textContent()) ?? ''), 'the progress line');
    expect(await host.page.locator('[data-progress-line]').textContent()).toMatch(/^Resuming: 1\.234 KB \/ 56\.789 KB · 2%/);
    await host.release(host.callsOf('download_parakeet_model')[0].id, { value: null });
  });
});

describe('screenshots tab', () => {
  it('saves the folder once, when the field loses the focus', async () => {
    const host = await openSettings(settingsScript());
    await openTab(host, 'screenshots');
    await host.page.locator('#screenshot-folder').pressSequentially('/home/me/Shots');
    await later();
    expect(host.callsOf('set_app_config')).toHaveLength(0);
    await host.page.locator('#screenshot-folder').blur();
    await eventually(() => host.callsOf('set_app_config').length === 1, 'the save');
    expect(lastSaved(host).screenshot_save_folder).toBe('/home/me/Shots');
  });

  it('refuses a folder that is not a full path, saying why, and takes one in the home folder', async () => {
    const host = await openSettings(settingsScript());
    await openTab(host, 'screenshots');
    const field = host.page.locator('#screenshot-folder');
    await field.pressSequentially('Shots');
    await field.blur();
    await eventually(() => host.page.locator('[data-folder-refused]').isVisible(), 'the reason');
    expect(await host.page.locator('[data-folder-refused]').textContent()).toBe(
      lookupText(TEXT_TABLES.en, 'settings.screenshots.folderNotFull')!.replace('{example}', () => '/home/me/Pictures/Velutrin'),
    );
    expect(await field.inputValue()).toBe('Shots');
    await later();
    expect(host.callsOf('set_app_config')).toHaveLength(0);

    await field.fill('~/Shots');
    await field.blur();
    await eventually(() => host.callsOf('set_app_config').length === 1, 'the save');
    expect(lastSaved(host).screenshot_save_folder).toBe('~/Shots');
    expect(await host.page.locator('[data-folder-refused]').count()).toBe(0);
  });

  it.each([
    { system: 'linux', example: '/home/me/Pictures/Velutrin', windowsPathSaved: false },
    { system: 'windows', example: 'C:\\Users\\me\\Pictures\\Velutrin', windowsPathSaved: true },
  ] as const)('on $system the field follows the back end\'s rule and shows that system\'s example', async ({ system, example, windowsPathSaved }) => {
    const host = await openSettings({ ...settingsScript(), check_screenshot_folder: screenshotFolderCheck(system) });
    await openTab(host, 'screenshots');
    const field = host.page.locator('#screenshot-folder');
    await eventually(async () => (await field.getAttribute('placeholder')) === `e.g. ${example}`, 'the example');
    // The other system's example: a drive letter is a full path on Windows
    // only, and the page asks the back end instead of judging it itself.
    const windowsPath = 'C:\\Users\\You\\Pictures\\Velutrin';
    await field.fill(windowsPath);
    await field.blur();
    await eventually(() => host.callsOf('check_screenshot_folder').some((call) => call.args.folder === windowsPath), 'the question');
    if (windowsPathSaved) {
      await eventually(() => host.callsOf('set_app_config').length === 1, 'the save');
      expect(lastSaved(host).screenshot_save_folder).toBe(windowsPath);
      expect(await host.page.locator('[data-folder-refused]').count()).toBe(0);
    } else {
      const refusal = host.page.locator('[data-folder-refused]');
      await eventually(() => refusal.isVisible(), 'the refusal');
      // The hint names the example itself: the field holds text, so its own
      // example is hidden.
      expect(await refusal.textContent()).toContain(example);
      expect(await field.inputValue()).toBe(windowsPath);
      await later();
      expect(host.callsOf('set_app_config')).toHaveLength(0);
      for (const language of ['ru', 'de', 'es'] as const) {
        await host.emit('app-language-changed', language);
        const told = lookupText(TEXT_TABLES[language], 'settings.screenshots.folderNotFull')!.replace('{example}', () => example);
        await eventually(async () => (await refusal.textContent()) === told, language);
      }
      await host.page.locator('.vn-panel:has(#screenshot-folder)').screenshot({ path: `${process.env.UI_SCREENSHOT_DIR ?? '/tmp'}/settings-screenshot-folder-refused-es.png` });
    }
  });

  it.each([
    { system: 'windows', pasted: '"C:\\Users\\Anna\\Pictures\\Velutrin"', stored: 'C:\\Users\\Anna\\Pictures\\Velutrin' },
    { system: 'windows', pasted: '"\\\\nas\\photos\\2026"', stored: '\\\\nas\\photos\\2026' },
    { system: 'windows', pasted: '\u202aC:\\Users\\Anna\\Pictures', stored: 'C:\\Users\\Anna\\Pictures' },
    { system: 'linux', pasted: "'/home/me/My Pictures'", stored: '/home/me/My Pictures' },
  ] as const)('on $system a folder pasted as $pasted is stored as the folder it names', async ({ system, pasted, stored }) => {
    const host = await openSettings({ ...settingsScript(), check_screenshot_folder: screenshotFolderCheck(system) });
    await openTab(host, 'screenshots');
    const field = host.page.locator('#screenshot-folder');
    await field.fill(pasted);
    await field.blur();
    await eventually(() => host.callsOf('set_app_config').length === 1, 'the save');
    expect(lastSaved(host).screenshot_save_folder).toBe(stored);
    expect(await host.page.locator('[data-folder-refused]').count()).toBe(0);
    await eventually(async () => (await field.inputValue()) === stored, 'the field showing the stored folder');
  });

  it.each(['en', 'ru', 'de', 'es'] as const)('on Windows a refused folder is told what is wrong with it, in %s', async (language) => {
    const example = 'C:\\Users\\me\\Pictures\\Velutrin';
    const host = await openSettings({ ...settingsScript({ ui_language: language }), check_screenshot_folder: screenshotFolderCheck('windows') });
    await host.emit('app-language-changed', language);
    await openTab(host, 'screenshots');
    const field = host.page.locator('#screenshot-folder');
    const refusal = host.page.locator('[data-folder-refused]');
    // [typed, reason, text key, the name the text gives]
    const REFUSED = [
      ['D:', 'drive_only', 'settings.screenshots.folderDriveOnly', 'D:'],
      ['C:\\Users\\Anna\\..\\Shots', 'parent_step', 'settings.screenshots.folderParentStep', ''],
      ['C:\\Users\\Anna\\CON', 'reserved_name', 'settings.screenshots.folderReservedName', 'CON'],
      ['C:\\Users\\Anna\\Screens 12:30', 'invalid_character', 'settings.screenshots.folderInvalidCharacter', 'Screens 12:30'],
      ['C:\\Shots\\<2026>?', 'invalid_character', 'settings.screenshots.folderInvalidCharacter', '<2026>?'],
      ['Shots', 'not_full', 'settings.screenshots.folderNotFull', ''],
    ] as const;
    for (const [typed, reason, key, part] of REFUSED) {
      await field.fill(typed);
      await field.blur();
      await eventually(async () => (await refusal.getAttribute('data-folder-refused')) === reason && (await field.inputValue()) === typed, `${typed} refused`);
      expect(await refusal.textContent(), typed).toBe(fillPlaceholders(lookupText(TEXT_TABLES[language], key)!, { example, part }));
      if (reason === 'invalid_character') {
        await host.page.locator('.vn-panel:has(#screenshot-folder)').screenshot({ path: `${process.env.UI_SCREENSHOT_DIR ?? '/tmp'}/settings-screenshot-folder-${reason}-${language}.png` });
      }
    }
    expect(host.callsOf('set_app_config')).toHaveLength(0);
  });

  it('the capture button works only while screenshots are on', async () => {
    const host = await openSettings(settingsScript({ screenshots_enabled: false }));
    await openTab(host, 'screenshots');
    expect(await host.page.locator('[data-action="capture"]').isDisabled()).toBe(true);
    await host.page.locator('[data-setting="screenshots_enabled"] [role="switch"]').click();
    await host.page.locator('[data-action="capture"]').click();
    await eventually(() => host.callsOf('start_region_capture').length === 1, 'the capture');
  });
});

describe('keyboard tab', () => {
  it('keeps the newest correction status: revision 5 stays after 3', async () => {
    const host = await openSettings({ ...settingsScript(), get_correction_status: { hold: true } });
    await openTab(host, 'keyboard');
    const line = host.page.locator('[data-status-line]');
    await eventually(async () => (await line.textContent())?.startsWith('No checks yet') === true, 'the idle line');
    expect(await host.page.locator('[data-correction-status] time').count()).toBe(0);
    await eventually(() => host.callsOf('get_correction_status').length === 1, 'the status read');
    await host.emit('correction-status', { code: 'checking', revision: 5, updated_at_ms: Date.UTC(2026, 0, 5, 10) });
    await host.release(host.callsOf('get_correction_status')[0].id, { value: { code: 'idle', revision: 3, updated_at_ms: 0 } });
    await host.emit('correction-status', { code: 'constructor', revision: 4, updated_at_ms: 0 });
    await later();
    expect(await line.textContent()).toBe('Checking the text…');
    expect(await host.page.locator('[data-correction-status] time').getAttribute('datetime')).toBe('2026-01-05T10:00:00.000Z');
    await host.emit('correction-status', { code: 'constructor', revision: 6, updated_at_ms: 0 });
    await eventually(async () => (await line.textContent()) === 'assistance.constructor', 'a code without a text shows its key');
  });

  it('a correction that stopped because the clipboard could not be kept says so, then a plain failed copy does', async () => {
    const host = await openSettings(settingsScript());
    await openTab(host, 'keyboard');
    const line = host.page.locator('[data-status-line]');
    await eventually(async () => (await line.textContent())?.startsWith('No checks yet') === true, 'the idle line');
    await host.emit('correction-status', { code: 'capture_failed', revision: 1, updated_at_ms: Date.UTC(2026, 0, 5, 10) });
    await host.emit(
      'hotkey-alt-n-error',
      "The clipboard's content could not be kept, so it was left as it is and nothing was copied: no memory",
    );
    await eventually(
      async () =>
        (await line.textContent()) ===
        'Your clipboard holds something that cannot be kept, so nothing was copied or pasted. Your clipboard is unchanged.',
      'the clipboard was not kept',
    );
    await host.emit('correction-status', { code: 'capture_failed', revision: 2, updated_at_ms: Date.UTC(2026, 0, 5, 11) });
    await host.emit('hotkey-alt-n-error', 'Failed to capture selected text');
    await eventually(async () => (await line.textContent()) === 'Could not copy text. Select it and try again.', 'nothing selected');
  });

  it('a failed status read says the status is unavailable', async () => {
    const host = await openSettings({ ...settingsScript(), get_correction_status: { error: 'no status' } });
    await openTab(host, 'keyboard');
    await eventually(async () => (await host.page.locator('[data-status-line]').textContent()) === 'Status is unavailable. Reopen settings to try again.', 'unavailable');
  });
});

describe('key remapping tab', () => {
  it('the device resets the source modifier; the target menu has no Mouse', async () => {
    const host = await openSettings(settingsScript());
    await openTab(host, 'replacements');
    const add = host.page.locator('[data-key-add]');
    await add.locator('[data-draft="device"]').selectOption('mouse');
    expect(await add.locator('[data-draft="source_modifier"]').inputValue()).toBe('Mouse');
    await add.locator('[data-draft="device"]').selectOption('keyboard');
    expect(await add.locator('[data-draft="source_modifier"]').inputValue()).toBe('Alt');
    expect(await add.locator('[data-draft="target_modifier"] option').evaluateAll((o) => o.map((n) => (n as HTMLOptionElement).value))).toEqual(['Alt', 'Ctrl', 'Win', 'Shift']);
    expect(await host.page.locator('#replacement-key-options option').count()).toBe(34);
  });

  it.each(['en', 'ru', 'de', 'es'])('in %s the add panel is one row of seven cells: 90, 90, flexible, 90, 90, wider flexible, the button', async (language) => {
    const host = await openSettings(settingsScript({ ui_language: language }), { viewport: { width: 940, height: 700 } });
    await openTab(host, 'replacements');
    const cells = await host.page
      .locator('[data-key-add] :is([data-draft], [data-action="add-key-rule"])')
      .evaluateAll((nodes) => nodes.map((node) => {
        const box = node.getBoundingClientRect();
        return { cell: node.getAttribute('data-draft') ?? 'add', top: Math.round(box.top), width: Math.round(box.width) };
      }));
    expect(cells.map((cell) => cell.cell)).toEqual(['device', 'source_modifier', 'source_key', 'target_modifier', 'target_key', 'description', 'add']);
    expect(new Set(cells.map((cell) => cell.top)).size, JSON.stringify(cells)).toBe(1);
    expect([0, 1, 3, 4].map((at) => cells[at].width)).toEqual([90, 90, 90, 90]);
    // The description, whose placeholder is a word, gets the larger share.
    expect(cells[5].width, JSON.stringify(cells)).toBeGreaterThan(cells[2].width);
    expect(cells[2].width, JSON.stringify(cells)).toBeGreaterThanOrEqual(60);
    // Every chosen entry and the button's text show whole.
    expect(await cutMenus(host.page, '[data-key-add] select')).toEqual([]);
    for (const device of ['mouse', 'keyboard']) {
      await host.page.locator('[data-key-add] [data-draft="device"]').selectOption(device);
      expect(await cutMenus(host.page, '[data-key-add] select')).toEqual([]);
    }
    expect(await cutTexts(host.page, '[data-action="add-key-rule"]')).toEqual([]);
    // The fields' placeholders show whole too ("Beschreibung" was cut).
    expect(await cutPlaceholders(host.page, '[data-key-add] input'), JSON.stringify(cells)).toEqual([]);
  });

  it('adds q/w as Q/W with a made-up description, and two adds in one millisecond get two ids', async () => {
    const host = await openSettings(settingsScript(), { clock: true });
    await openTab(host, 'replacements');
    const add = host.page.locator('[data-key-add]');
    await add.locator('[data-draft="source_key"]').fill('q');
    await add.locator('[data-draft="target_key"]').fill('w');
    await host.page.locator('[data-action="add-key-rule"]').click();
    await host.page.locator('[data-action="add-key-rule"]').click();
    await eventually(() => host.callsOf('set_app_config').length === 2, 'two saves');
    const rules = (lastSaved(host).key_replacements as Array<Record<string, unknown>>).slice(-2);
    expect(rules.map((rule) => [rule.source_key, rule.target_key, rule.description])).toEqual([['Q', 'W', 'Alt+Q → Ctrl+W'], ['A', 'A', 'Alt+A → Ctrl+A']]);
    expect(rules[0].id).not.toBe(rules[1].id);
    expect(String(rules[0].id)).toMatch(/^custom_\d+$/);
  });

  it('an empty key alerts and saves nothing', async () => {
    const host = await openSettings(settingsScript());
    await openTab(host, 'replacements');
    await host.page.locator('[data-key-add] [data-draft="target_key"]').fill('  ');
    await host.page.locator('[data-action="add-key-rule"]').click();
    await eventually(() => host.dialogs.length === 1, 'the alert');
    expect(host.dialogs).toEqual(['alert: Source and target keys are required']);
    expect(host.callsOf('set_app_config')).toHaveLength(0);
  });

  it('lists keyboard and mouse rules apart; typing a description saves each keystroke', async () => {
    const host = await openSettings(settingsScript());
    await openTab(host, 'replacements');
    expect(await host.page.locator('.vn-rule-row').evaluateAll((rows) => rows.map((r) => r.getAttribute('data-rule')))).toEqual([
      'keyboard_alt_c_ctrl_c', 'keyboard_alt_v_ctrl_v', 'mouse_x1_ctrl_w', 'mouse_hwheel_left_alt_left',
    ]);
    const description = host.page.locator('[data-rule="keyboard_alt_c_ctrl_c"] input');
    await description.press('End');
    await description.pressSequentially('!!');
    await eventually(() => host.callsOf('set_app_config').length === 2, 'two saves');
    const saved = lastSaved(host).key_replacements as Array<Record<string, unknown>>;
    expect(saved[0].description).toBe('Copy selected text!!');
  });
});

describe('text replacements tab', () => {
  const rules = [
    { id: 'a', enabled: true, source: 'brb', target: 'be right back', description: 'Chat SHORTCUT' },
    { id: 'b', enabled: true, source: 'omw', target: 'on my way' },
  ];

  it('a blank source alerts; "teh"/"the" is stored with "teh → the"', async () => {
    const host = await openSettings(settingsScript());
    await openTab(host, 'text-replacements');
    const add = host.page.locator('[data-text-add]');
    await add.locator('[data-draft="source"]').fill('   ');
    await add.locator('[data-draft="target"]').fill('the');
    await host.page.locator('[data-action="add-text-rule"]').click();
    await eventually(() => host.dialogs.length === 1, 'the alert');
    expect(host.dialogs).toEqual(['alert: Source and target text are required']);
    expect(host.callsOf('set_app_config')).toHaveLength(0);
    await add.locator('[data-draft="source"]').fill(' teh ');
    await host.page.locator('[data-action="add-text-rule"]').click();
    await eventually(() => host.callsOf('set_app_config').length === 1, 'the save');
    expect((lastSaved(host).text_replacements as unknown[])[0]).toMatchObject({ enabled: true, source: 'teh', target: 'the', description: 'teh → the' });
    expect(await add.locator('[data-draft="source"]').inputValue()).toBe('');
  });

  it('searches the description too, ignoring case; a rule without a description does not break it', async () => {
    const host = await openSettings(settingsScript({ text_replacements: rules }));
    await openTab(host, 'text-replacements');
    await host.page.locator('[data-search="text-rules"]').fill('shortcut');
    await eventually(async () => (await host.page.locator('.vn-rule-row').count()) === 1, 'one match');
    expect(await host.page.locator('.vn-rule-row').getAttribute('data-rule')).toBe('a');
    await host.page.locator('[data-search="text-rules"]').fill('nothing like it');
    await host.page.locator('.vn-empty-state', { hasText: 'No matching replacements' }).waitFor();
    expect(host.pageErrors).toEqual([]);
  });

  it('editing a stored source saves every keystroke untrimmed', async () => {
    const host = await openSettings(settingsScript({ text_replacements: rules }));
    await openTab(host, 'text-replacements');
    const source = host.page.locator('[data-rule="b"] [data-field="source"]');
    await source.press('End');
    await source.pressSequentially(' x');
    await eventually(() => host.callsOf('set_app_config').length === 2, 'two saves');
    expect((lastSaved(host).text_replacements as Array<{ source: string }>)[1].source).toBe('omw x');
  });
});

describe('dictionaries tab', () => {
  const many = Array.from({ length: 300 }, (_, i) => `слово${i}`);

  it('shows 250 of 300 words with the limit line, and the full count in the badge', async () => {
    const host = await openSettings({ ...settingsScript(), get_user_dictionaries: { value: { en: ['velutrin'], ru: many } } });
    await openTab(host, 'dictionaries');
    const ru = host.page.locator('[data-dict-column="ru"]');
    await eventually(async () => (await ru.locator('.vn-dict-word').count()) === 250, '250 words');
    expect(await ru.locator('[data-count]').textContent()).toBe('300');
    await ru.getByText('Showing first 250 matches. Use search to narrow.').waitFor();
    expect(await host.page.locator('[data-dict-column="en"] .vn-dict-word').count()).toBe(1);
  });

  it('removes a word, Undo brings it back and goes away', async () => {
    let lists = { en: ['velutrin', 'gadget'], ru: [] as string[] };
    const host = await openSettings({
      ...settingsScript(),
      get_user_dictionaries: () => ({ value: lists }),
      remove_user_dictionary_word: ({ word }) => ((lists = { ...lists, en: lists.en.filter((w) => w !== word) }), { value: lists }),
      add_user_dictionary_word: ({ word }) => ((lists = { ...lists, en: [...lists.en, String(word)] }), { value: lists }),
    });
    await openTab(host, 'dictionaries');
    await host.page.getByRole('button', { name: 'Forget this spelling: gadget' }).click();
    await host.page.locator('[data-dict-status]', { hasText: 'Word removed from remembered choices.' }).waitFor();
    expect(await host.page.locator('[data-dict-column="en"] .vn-dict-word').count()).toBe(1);
    await host.page.locator('[data-action="undo"]').click();
    await host.page.locator('[data-dict-status]', { hasText: 'Spelling remembered.' }).waitFor();
    expect(host.callsOf('add_user_dictionary_word').map((call) => call.args)).toEqual([{ lang: 'en', word: 'gadget' }]);
    expect(await host.page.locator('[data-action="undo"]').count()).toBe(0);
  });

  it('a look at another tab keeps the search, the language, the typed word, the status and Undo', async () => {
    let lists = { en: ['velutrin', 'gadget', 'gizmo'], ru: ['привет'] };
    const host = await openSettings({
      ...settingsScript(),
      get_user_dictionaries: () => ({ value: lists }),
      remove_user_dictionary_word: ({ word }) => ((lists = { ...lists, en: lists.en.filter((w) => w !== word) }), { value: lists }),
      add_user_dictionary_word: ({ lang, word }) => ((lists = { ...lists, [String(lang)]: [...lists[lang as 'en'], String(word)] }), { value: lists }),
    });
    await openTab(host, 'dictionaries');
    await host.page.locator('[data-search="words"]').fill('g');
    await host.page.locator('[data-dict-lang]').selectOption('en');
    await host.page.locator('[data-dict-word]').fill('widg');
    await host.page.getByRole('button', { name: 'Forget this spelling: gadget' }).click();
    await host.page.locator('[data-dict-status]', { hasText: 'Word removed from remembered choices.' }).waitFor();
    await openTab(host, 'general');
    await openTab(host, 'dictionaries');
    expect(await host.page.locator('[data-search="words"]').inputValue()).toBe('g');
    expect(await host.page.locator('[data-dict-lang]').inputValue()).toBe('en');
    expect(await host.page.locator('[data-dict-word]').inputValue()).toBe('widg');
    expect(await host.page.locator('[data-dict-word]').getAttribute('placeholder')).toBe('New English word');
    expect(await host.page.locator('[data-dict-status]').textContent()).toBe('Word removed from remembered choices.');
    expect(await host.page.locator('[data-dict-column="en"] .vn-dict-word').allTextContents()).toEqual(['gizmo']);
    // The word removed by mistake comes back after the look elsewhere.
    await host.page.locator('[data-action="undo"]').click();
    await host.page.locator('[data-dict-status]', { hasText: 'Spelling remembered.' }).waitFor();
    expect(host.callsOf('add_user_dictionary_word').map((call) => call.args)).toEqual([{ lang: 'en', word: 'gadget' }]);
  });

  it('a removal answered after the user left the tab still offers Undo on return', async () => {
    let lists = { en: ['velutrin'], ru: ['привет'] };
    const host = await openSettings({ ...settingsScript(), get_user_dictionaries: () => ({ value: lists }), remove_user_dictionary_word: { hold: true } });
    await openTab(host, 'dictionaries');
    await host.page.getByRole('button', { name: 'Forget this spelling: velutrin' }).click();
    await eventually(() => host.callsOf('remove_user_dictionary_word').length === 1, 'the removal sent');
    await openTab(host, 'general');
    lists = { en: [], ru: ['привет'] };
    await host.release(host.callsOf('remove_user_dictionary_word')[0].id, { value: lists });
    await openTab(host, 'dictionaries');
    await host.page.locator('[data-action="undo"]').waitFor({ timeout: 5000 });
    expect(await host.page.locator('[data-dict-column="en"] .vn-dict-word').count()).toBe(0);
    expect(await host.page.locator('[data-action="undo"]').isDisabled()).toBe(false);
  });

  it('Enter with an empty word sends nothing; a refused add keeps the input and says so', async () => {
    const host = await openSettings({ ...settingsScript(), add_user_dictionary_word: { error: 'Word must contain letters or digits.' } });
    await openTab(host, 'dictionaries');
    const input = host.page.locator('[data-dict-word]');
    await input.fill('   ');
    await input.press('Enter');
    await later();
    expect(host.callsOf('add_user_dictionary_word')).toHaveLength(0);
    await input.fill('---');
    await input.press('Enter');
    await host.page.locator('[data-dict-status]', { hasText: 'Failed to add word' }).waitFor();
    expect(await input.inputValue()).toBe('---');
    expect(host.callsOf('add_user_dictionary_word').map((call) => call.args)).toEqual([{ lang: 'ru', word: '---' }]);
  });

  // A refusal says why in the page's language; the system's own words (the
  // file and its error) follow as they came.
  it.each([
    {
      command: 'add_user_dictionary_word',
      error: 'The user dictionary cannot be read, so nothing was changed: /home/u/.velutrin/dicts/ru_user.txt: Input/output error',
      message: 'Failed to add word: the dictionary file cannot be read, so nothing was changed and the words in it are kept',
      detail: '/home/u/.velutrin/dicts/ru_user.txt: Input/output error',
    },
    {
      command: 'remove_user_dictionary_word',
      error: 'The user dictionary cannot be read, so nothing was changed: /home/u/.velutrin/dicts/en_user.txt: Stale file handle',
      message: 'Failed to remove word: the dictionary file cannot be read, so nothing was changed and the words in it are kept',
      detail: '/home/u/.velutrin/dicts/en_user.txt: Stale file handle',
    },
    { command: 'add_user_dictionary_word', error: 'Word must contain letters or digits.', message: 'Failed to add word: the word must contain letters or digits', detail: null },
    { command: 'add_user_dictionary_word', error: 'No space left on device', message: 'Failed to add word: No space left on device', detail: null },
  ])('a refused $command over "$error" says why', async ({ command, error, message, detail }) => {
    const host = await openSettings({ ...settingsScript(), get_user_dictionaries: { value: { en: ['velutrin'], ru: [] } }, [command]: { error } });
    await openTab(host, 'dictionaries');
    if (command === 'add_user_dictionary_word') {
      await host.page.locator('[data-dict-word]').fill('лес');
      await host.page.locator('[data-dict-word]').press('Enter');
    } else {
      await host.page.getByRole('button', { name: 'Forget this spelling: velutrin' }).click();
    }
    await host.page.locator('[data-dict-status="failed"]').waitFor();
    expect(await host.page.locator('[data-dict-message]').innerText()).toBe(message);
    expect(await host.page.locator('[data-dict-detail]').count()).toBe(detail === null ? 0 : 1);
    if (detail !== null) expect(await host.page.locator('[data-dict-detail]').innerText()).toBe(detail);
    expect(await host.page.locator('[data-dict-column="en"] .vn-dict-word').count()).toBe(1);
  });

  /** Types a word on the dictionaries tab and waits for the back end's refusal. */
  async function addRefusedWord(host: StandInHost): Promise<void> {
    await openTab(host, 'dictionaries');
    await host.page.locator('[data-dict-word]').fill('лес');
    await host.page.locator('[data-dict-word]').press('Enter');
    await host.page.locator('[data-dict-status="failed"]').waitFor();
  }

  // The program's own words of a failed write come in the page's language;
  // the file and the system's reason stay as they came.
  it('a write that failed is told in the reader\'s language, with the file and the system\'s reason as they came', async () => {
    const file = 'C:\\Users\\Anna\\AppData\\Roaming\\Velutrin\\dicts\\ru_user.txt';
    const host = await openSettings(
      {
        ...settingsScript(),
        get_user_dictionaries: { value: { en: ['velutrin'], ru: [] } },
        add_user_dictionary_word: { error: `cannot create a file next to ${file}: Access is denied.` },
      },
      { viewport: { width: 940, height: 700 } },
    );
    await addRefusedWord(host);
    for (const language of ['en', 'ru', 'de', 'es'] as const) {
      await host.emit('app-language-changed', language);
      const step = fillPlaceholders(lookupText(TEXT_TABLES[language], 'common.fileFailure.createNextTo') ?? '', { file, reason: 'Access is denied.' });
      const expected = `${lookupText(TEXT_TABLES[language], 'settings.dictionaryAddFailed')}: ${step}`;
      await eventually(async () => (await host.page.locator('[data-dict-message]').innerText()) === expected, `the write failure in ${language}`);
      if (language !== 'en') expect(await host.page.locator('[data-dict-message]').innerText()).not.toContain('next to');
      writeFileSync(join(screenshotFolder(), `settings-dictionary-write-failed-${language}.png`), await host.page.screenshot());
    }
  });

  const UNREADABLE_RU = 'The user dictionary cannot be read, so nothing was changed: C:\\Users\\u\\AppData\\Roaming\\Velutrin\\dicts\\ru_user.txt: The device is not ready.';
  it.each(['light', 'dark'] as const)('a dictionary that cannot be read is named in the four languages (%s)', async (theme) => {
    const host = await openSettings(
      {
        ...settingsScript({ theme }),
        get_user_dictionaries: { value: { en: ['velutrin'], ru: [], unreadable: { ru: UNREADABLE_RU }, foreign_lines: { en: true } } },
        add_user_dictionary_word: { error: 'The user dictionary cannot be read, so nothing was changed: C:\\Users\\u\\AppData\\Roaming\\Velutrin\\dicts\\ru_user.txt: The process cannot access the file because another process has locked a portion of the file.' },
      },
      { dark: theme === 'dark', viewport: { width: 940, height: 700 } },
    );
    await addRefusedWord(host);
    for (const language of ['en', 'ru', 'de', 'es'] as const) {
      await host.emit('app-language-changed', language);
      const expected = `${lookupText(TEXT_TABLES[language], 'settings.dictionaryAddFailed')}: ${lookupText(TEXT_TABLES[language], 'settings.dictionaries.unreadable')}`;
      await eventually(async () => (await host.page.locator('[data-dict-message]').innerText()) === expected, `the reason in ${language}`);
      // The column of the file that cannot be read says so instead of "no words".
      const column = host.page.locator('[data-dict-unreadable="ru"]');
      expect(await column.innerText()).toContain(lookupText(TEXT_TABLES[language], 'settings.dictionaries.columnUnreadable'));
      expect(await column.innerText()).toContain('ru_user.txt: The device is not ready.');
      expect(await host.page.locator('[data-dict-column="ru"] .vn-empty-state').count()).toBe(0);
      expect(await host.page.locator('[data-dict-column="en"] .vn-dict-word').count()).toBe(1);
      // The English file holds lines that are no text: its column says they stay in the file.
      expect(await host.page.locator('[data-dict-foreign="en"]').count()).toBe(1);
      expect(await host.page.locator('[data-dict-foreign="en"]').innerText()).toBe(lookupText(TEXT_TABLES[language], 'settings.dictionaries.foreignLines'));
      expect(await host.page.locator('[data-dict-foreign="ru"]').count()).toBe(0);
      expect(await cutTexts(host.page, '[data-dict-status] p, [data-dict-unreadable] p, [data-dict-foreign]')).toEqual([]);
      writeFileSync(join(screenshotFolder(), `settings-dictionary-unreadable-${theme}-${language}.png`), await host.page.screenshot());
    }
    expect(await host.page.locator('[data-dict-word]').inputValue()).toBe('лес');
  });

  it.each(['light', 'dark'] as const)('a file kept in another encoding, and one with lines that are no text, say so in the four languages (%s)', async (theme) => {
    const host = await openSettings(
      {
        ...settingsScript({ theme }),
        get_user_dictionaries: { value: { en: ['velutrin'], ru: ['дом', 'лес'], foreign_lines: { ru: true }, text_forms: { ru: 'utf-16le', en: 'utf-8-bom' } } },
      },
      { dark: theme === 'dark', viewport: { width: 940, height: 700 } },
    );
    await openTab(host, 'dictionaries');
    await host.page.locator('[data-dict-column="ru"] .vn-dict-word').first().waitFor();
    for (const language of ['en', 'ru', 'de', 'es'] as const) {
      await host.emit('app-language-changed', language);
      const textForm = (name: string) => fillPlaceholders(lookupText(TEXT_TABLES[language], 'settings.dictionaries.textForm') ?? '', { encoding: name });
      await eventually(async () => (await host.page.locator('[data-dict-text-form="ru"]').count()) === 1 && (await host.page.locator('[data-dict-text-form="ru"]').innerText()) === textForm('UTF-16 LE'), `the encoding in ${language}`);
      expect(await host.page.locator('[data-dict-text-form="en"]').innerText()).toBe(textForm('UTF-8 BOM'));
      expect(await host.page.locator('[data-dict-foreign="ru"]').count()).toBe(1);
      expect(await host.page.locator('[data-dict-foreign="ru"]').innerText()).toBe(lookupText(TEXT_TABLES[language], 'settings.dictionaries.foreignLines'));
      expect(await host.page.locator('[data-dict-foreign="en"]').count()).toBe(0);
      expect(await host.page.locator('[data-dict-column="ru"] .vn-dict-word').count()).toBe(2);
      expect(await cutTexts(host.page, '[data-dict-foreign], [data-dict-text-form]')).toEqual([]);
      writeFileSync(join(screenshotFolder(), `settings-dictionary-encoding-${theme}-${language}.png`), await host.page.screenshot());
    }
  });

  it('a plain UTF-8 file without lines that are no text shows neither notice', async () => {
    const host = await openSettings({ ...settingsScript(), get_user_dictionaries: { value: { en: ['velutrin'], ru: ['дом'] } } });
    await openTab(host, 'dictionaries');
    await host.page.locator('[data-dict-column="ru"] .vn-dict-word').first().waitFor();
    expect(await host.page.locator('[data-dict-foreign], [data-dict-text-form]').count()).toBe(0);
  });

  it('reads the words again when the window gains the focus', async () => {
    const host = await openSettings(settingsScript());
    await openTab(host, 'dictionaries');
    await eventually(() => host.callsOf('get_user_dictionaries').length === 2, 'the start and tab reads');
    await host.page.evaluate(() => window.dispatchEvent(new Event('focus')));
    await eventually(() => host.callsOf('get_user_dictionaries').length === 3, 'the focus read');
    await openTab(host, 'general');
    await host.page.evaluate(() => window.dispatchEvent(new Event('focus')));
    await later();
    expect(host.callsOf('get_user_dictionaries')).toHaveLength(3);
  });
});

describe('health', () => {
  it.each<[string, Record<string, unknown>, string, string, string[]]>([
    ['both healthy', {}, 'ok', 'ok', ['vn-hook-badge-ok', 'vn-hook-badge-ok']],
    ['a slow callback: healthy header, attention banner', { last_slow_callback: { hook: 'keyboard', duration_ms: 340, foreground_process: 'game.exe', was_hung: true, foreground_title: 'Game' } }, 'ok', 'warn', ['vn-hook-badge-ok', 'vn-hook-badge-ok']],
    ['a stalled keyboard hook', { keyboard_healthy: false }, 'warn', 'warn', ['vn-hook-badge-warn', 'vn-hook-badge-ok']],
    ['an uninstalled mouse hook', { mouse_installed: false }, 'warn', 'warn', ['vn-hook-badge-ok', 'vn-hook-badge-error']],
  ])('%s', async (_, status, pill, banner, tiles) => {
    const host = await openSettings({ ...settingsScript(), get_hook_status: { value: { ...HEALTHY_HOOKS, ...status } } });
    await eventually(async () => (await host.page.locator('[data-health-pill]').getAttribute('data-health-pill')) === pill, `pill ${pill}`);
    await openTab(host, 'health');
    await host.page.locator('[data-advanced] summary').click();
    expect(await host.page.locator('[data-health-banner]').getAttribute('data-health-banner')).toBe(banner);
    const classes = await host.page.locator('[data-hook-tile]').evaluateAll((nodes) => nodes.map((n) => [...n.classList].find((c) => c.startsWith('vn-hook-badge-'))));
    expect(classes).toEqual(tiles);
  });

  // The status line as the back end words it in the user's language for this record.
  const SLOWED_NOTICE = {
    en: 'Hooks OK. Just now Inbox (chrome.exe) slowed the mouse hook to 350 ms — watch that app.',
    ru: 'Перехватчики в порядке. Только что из-за «Inbox» (chrome.exe) перехватчик мыши замедлился до 350 мс — следите за этим приложением.',
    de: 'Hooks in Ordnung. Gerade hat „Inbox“ (chrome.exe) den Maus-Hook auf 350 ms verlangsamt. Behalten Sie diese App im Blick.',
    es: 'Ganchos correctos. «Inbox» (chrome.exe) acaba de ralentizar el gancho del ratón a 350 ms: vigila esa aplicación.',
  } as const;

  it.each(['en', 'ru', 'de', 'es'] as const)('the last slow callback names the hook and its time in the words of %s', async (language) => {
    const host = await openSettings({
      ...settingsScript({ ui_language: language }),
      get_hook_status: {
        value: {
          ...HEALTHY_HOOKS,
          message: SLOWED_NOTICE[language],
          last_slow_callback: { hook: 'mouse', duration_ms: 350, foreground_process: 'chrome.exe', was_hung: false, foreground_title: 'Inbox' },
        },
      },
    });
    await openTab(host, 'health');
    await host.page.locator('[data-advanced] summary').click();
    const line = host.page.locator('[data-slow-callback] p').first();
    const expected = fillPlaceholders(lookupText(TEXT_TABLES[language], 'settings.health.slowMouse') ?? '', { ms: '350', process: 'chrome.exe' });
    expect((await line.innerText()).trim()).toBe(expected);
    expect(await line.locator('b').innerText()).toBe('chrome.exe');
    if (language !== 'en') expect(await line.innerText()).not.toMatch(/mouse|keyboard/i);
    await host.page.locator('[data-slow-callback]').scrollIntoViewIfNeeded();
    await host.page.screenshot({ path: join(screenshotFolder(), `health-slow-callback-${language}.png`) });
  });

  it('where the hooks do not see the user (Linux) no hook health is shown, and the check says the hook is not available', async () => {
    const message = 'The keyboard hook is not available on this system: layout switching, key remaps and the dictation shortcut are off.';
    const host = await openSettings({
      ...settingsScript(),
      get_hook_status: { value: { ...HEALTHY_HOOKS, hooks_available: false, message } },
      check_keyboard_assistance: { value: { keyboard_ready: false, ai_enabled: true, watchdog_enabled: true, keyboard_hook_available: false } },
    });
    await eventually(async () => (await host.page.locator('[data-health-pill]').getAttribute('data-health-pill')) === 'unavailable', 'pill unavailable');
    expect(await host.page.locator('[data-health-pill]').innerText()).toMatch(/hook not available/i);
    await openTab(host, 'health');
    await host.page.getByRole('button', { name: 'Check now' }).click();
    await host.page.locator('[data-findings]').waitFor();
    expect(await host.page.locator('[data-finding]').evaluateAll((n) => n.map((e) => e.getAttribute('data-finding')))).toEqual(['unavailable', 'noConflicts']);
    expect(await host.page.locator('[data-findings]').innerText()).toContain('not available on this system');
    await host.page.locator('[data-advanced] summary').click();
    expect(await host.page.locator('[data-health-banner]').getAttribute('data-health-banner')).toBe('unavailable');
    expect(await host.page.locator('[data-health-banner]').innerText()).toContain(message);
    expect(await host.page.locator('[data-hook-tile]').count()).toBe(0);
    expect(await host.page.locator('[data-action="reinstall"]').count()).toBe(0);
    await host.page.screenshot({ path: join(screenshotFolder(), 'health-without-hook.png') });
  });

  it('shows counts, times and idle in words', async () => {
    const host = await openSettings(settingsScript());
    await openTab(host, 'health');
    await host.page.locator('[data-advanced] summary').click();
    expect(await host.page.locator('[data-hook-tile]').first().innerText()).toMatch(/LIVE\s+just now\s+12,345 events/i);
    expect(await host.page.locator('[data-hook-tile]').last().innerText()).toMatch(/12s ago\s+678 events/);
    expect(await host.page.locator('[data-idle]').textContent()).toBe('42s');
  });

  it('the keyboard check lists a conflict when the voice chord equals Alt+Y', async () => {
    const host = await openSettings({
      ...settingsScript({ alt_y_hotkey_ctrl: true, alt_y_hotkey_alt: false, alt_y_hotkey_shift: true, alt_y_hotkey_vk: 0, modifier_watchdog_enabled: false }),
      check_keyboard_assistance: { value: { keyboard_ready: true, ai_enabled: true, watchdog_enabled: false } },
    });
    await openTab(host, 'health');
    await host.page.getByRole('button', { name: 'Check now' }).click();
    await host.page.locator('[data-findings]').waitFor();
    expect(await host.page.locator('[data-finding]').evaluateAll((n) => n.map((e) => e.getAttribute('data-finding')))).toEqual(['ready', 'conflicts', 'watchdogDisabled']);
  });

  it('the reinstall button stays disabled 500 ms after the call ends', async () => {
    const host = await openSettings(settingsScript(), { clock: true });
    await openTab(host, 'health');
    await host.page.locator('[data-advanced] summary').click();
    const button = host.page.locator('[data-action="reinstall"]');
    await button.click();
    await eventually(() => host.callsOf('reinstall_hooks').length === 1, 'the reinstall');
    await host.page.clock.runFor(450);
    expect(await button.isDisabled()).toBe(true);
    await host.page.clock.runFor(100);
    await eventually(async () => !(await button.isDisabled()), 'enabled again');
  });
});

describe('auto-switch tests tab', () => {
  const diagnostics = (fields: Record<string, unknown> = {}) => ({
    enabled: true,
    hook_auto_layout_enabled: true,
    replacement_active: false,
    dictionary_prompt_active: false,
    shift_action_pending: false,
    suppressed_auto_switch_active: false,
    word_buffer: 'ghb',
    pending_delimiter_vk: 0,
    pending_delimiter_text: '',
    deferred_key_count: 0,
    foreground_lang: 'en',
    foreground_title: 'Notepad',
    foreground_process: 'C:\\Windows\\notepad.exe',
    foreground_is_velutrin: false,
    debug_log_enabled: true,
    live_trace_path: 'C:\\Velutrin\\autoswitch-live-trace.log',
    last_commit: null,
    ...fields,
  });
  const workbench = (fields: Record<string, unknown> = {}) => ({
    ...settingsScript(),
    get_autoswitch_diagnostics: { value: diagnostics(fields) },
    set_autoswitch_live_trace: { value: null },
    get_autoswitch_live_trace_since: ({ afterSeq }: Record<string, unknown>) => ({ value: { lines: [`line after ${String(afterSeq)}`], next_after: Number(afterSeq) + 1 } }),
    get_autoswitch_error_log_tail: { value: '' },
  });
  // The tab appears once a diagnostics read says the debug log is on.
  const openWorkbench = async (host: StandInHost) => {
    await host.page.locator('[data-tab="tests"]').click();
    await eventually(async () => (await host.page.locator('[data-view="settings"]').getAttribute('data-tab-shown')) === 'tests', 'the tests tab');
  };
  const logLines = (host: StandInHost) => host.page.locator('[data-session-log] > div:not(:empty)').allTextContents();

  it('starts a recording session and fills the state at the first 400 ms tick', async () => {
    const host = await openSettings({ ...workbench(), get_autoswitch_live_trace_since: { value: { lines: [], next_after: 0 } } }, { clock: true });
    await host.page.clock.runFor(20);
    await openWorkbench(host);
    await host.page.clock.runFor(20);
    await host.page.locator('[data-recording-badge]').waitFor();
    expect(host.callsOf('set_autoswitch_live_trace').map((call) => call.args)).toEqual([{ enabled: true, clear: true }]);
    expect(await logLines(host)).toEqual(['Session recording started. Type in Notepad or another app — events appear here automatically.']);
    await host.page.clock.runFor(400);
    await eventually(async () => ((await host.page.locator('[data-state-panel]').innerText()).includes('«ghb»')), 'the state');
  });

  it('a refresh slower than the interval never reads the same lines twice', async () => {
    const host = await openSettings({ ...workbench(), get_autoswitch_live_trace_since: { hold: true } }, { clock: true });
    await openWorkbench(host);
    await host.page.clock.runFor(20);
    await eventually(() => host.callsOf('get_autoswitch_live_trace_since').length === 1, 'the first read');
    await host.page.clock.runFor(1200);
    expect(host.callsOf('get_autoswitch_live_trace_since')).toHaveLength(1);
    await host.release(host.callsOf('get_autoswitch_live_trace_since')[0].id, { value: { lines: ['typed g', 'typed h'], next_after: 2 } });
    await eventually(async () => (await logLines(host)).length === 3, 'the lines');
    await host.page.clock.runFor(400);
    await eventually(() => host.callsOf('get_autoswitch_live_trace_since').length === 2, 'the next read');
    expect(host.callsOf('get_autoswitch_live_trace_since')[1].args).toEqual({ afterSeq: 2 });
    expect((await logLines(host)).filter((line) => line === 'typed g')).toHaveLength(1);
  });

  it('keeps the newest 800 of 900 lines', async () => {
    const lines = Array.from({ length: 900 }, (_, i) => `trace ${i}`);
    const host = await openSettings({ ...workbench(), get_autoswitch_live_trace_since: ({ afterSeq }) => ({ value: afterSeq === 0 ? { lines, next_after: 900 } : { lines: [], next_after: 900 } }) });
    await openWorkbench(host);
    await eventually(async () => (await logLines(host)).at(-1) === 'trace 899', 'the last line');
    const shown = await logLines(host);
    expect(shown).toHaveLength(800);
    expect(shown[0]).toBe('trace 100');
  });

  it.each<[string, Record<string, unknown>, boolean, string | null]>([
    ['settings on, hook not forwarding', { hook_auto_layout_enabled: false }, true, 'settings.tests.hintConfigHookMismatch'],
    ['settings off, engine on', { enabled: true }, false, 'settings.tests.hintEnabledStale'],
    ['a suppression held', { suppressed_auto_switch_active: true }, true, 'settings.tests.hintSuppressed'],
    ['all in order', {}, true, null],
  ])('engine hint: %s', async (_, fields, configOn, hint) => {
    const host = await openSettings({ ...workbench(fields), get_app_config: { value: { actions: {}, general: { ...DEFAULT_GENERAL, auto_layout_switch_enabled: configOn } } } });
    await openWorkbench(host);
    await host.page.locator('[data-state-panel] .font-mono').waitFor();
    const shown = await host.page.locator('[data-engine-hint]').evaluateAll((nodes) => nodes.map((n) => n.getAttribute('data-engine-hint')));
    expect(shown).toEqual(hint === null ? [] : [hint]);
  });

  it('previews a trimmed word, and shows a reason without a text as sent', async () => {
    const host = await openSettings({
      ...workbench(),
      preview_autoswitch_word: ({ word }) => ({
        value: word === 'ghbdtn'
          ? { word, detected_lang: 'en', converted: 'привет', converted_lang: 'ru', should_auto_switch: true, word_score: 0, converted_score: 9, reason: 'would_auto_switch' }
          : { word, detected_lang: 'en', converted: 'руддщ', converted_lang: 'ru', should_auto_switch: false, word_score: 9, converted_score: 0, reason: 'brand_new_reason' },
      }),
    });
    await openWorkbench(host);
    await host.page.locator('[data-preview-word]').fill(' ghbdtn ');
    await host.page.locator('[data-action="preview"]').click();
    await host.page.locator('[data-preview-result]').waitFor();
    expect(await host.page.locator('[data-preview-word]').inputValue()).toBe('ghbdtn');
    expect(host.callsOf('preview_autoswitch_word').map((call) => call.args)).toEqual([{ word: 'ghbdtn' }]);
    expect(await host.page.locator('[data-preview-result]').innerText()).toBe('«ghbdtn» (en) → «привет» (ru)\nWould switch: yes · scores 0/9\nReason: would auto-switch');
    await eventually(async () => (await logLines(host)).includes('Result: "ghbdtn" → "привет" (would_auto_switch)'), 'the log line');
    await host.page.getByRole('button', { name: 'hello' }).click();
    await eventually(async () => (await host.page.locator('[data-preview-result]').innerText()).endsWith('Reason: brand_new_reason'), 'the raw reason');
    await host.page.locator('[data-preview-word]').fill('   ');
    await host.page.locator('[data-action="preview"]').click();
    await later();
    expect(host.callsOf('preview_autoswitch_word')).toHaveLength(2);
  });

  it('copies the bundle to the clipboard', async () => {
    const bundle = 'diagnostic bundle\nline two';
    const host = await openSettings({ ...workbench(), get_autoswitch_diagnostic_bundle: { value: bundle } });
    await host.page.context().grantPermissions(['clipboard-read', 'clipboard-write']);
    await openWorkbench(host);
    await host.page.locator('[data-action="copy-all"]').click();
    await eventually(async () => (await logLines(host)).includes('All logs copied to clipboard — paste into chat or a file.'), 'the copied line');
    expect(await host.page.evaluate(() => navigator.clipboard.readText())).toBe(bundle);
  });

  it('switching the debug log off removes the tab within 2 s and stops the trace', async () => {
    let debug = true;
    const host = await openSettings(
      { ...workbench(), get_autoswitch_diagnostics: () => ({ value: diagnostics({ debug_log_enabled: debug }) }), set_autoswitch_debug_logging: ({ enabled }) => ((debug = enabled === true), { value: null }) },
      { clock: true },
    );
    await host.page.clock.runFor(20);
    await openWorkbench(host);
    await host.page.clock.runFor(420);
    await host.page.locator('[data-action="debug-log"]', { hasText: 'Debug log off' }).waitFor();
    await host.page.locator('[data-action="debug-log"]').click();
    await eventually(() => host.callsOf('set_autoswitch_debug_logging').length === 1, 'the switch');
    expect(host.callsOf('set_autoswitch_debug_logging')[0].args).toEqual({ enabled: false });
    await host.page.clock.runFor(2000);
    await eventually(async () => (await host.page.locator('[data-view="settings"]').getAttribute('data-tab-shown')) === 'general', 'general');
    await host.page.clock.runFor(20);
    await eventually(() => host.callsOf('set_autoswitch_live_trace').length === 2, 'the trace off');
    expect(host.callsOf('set_autoswitch_live_trace')[1].args).toEqual({ enabled: false, clear: false });
    expect(await host.page.locator('[data-tab="tests"]').count()).toBe(0);
  });
});
