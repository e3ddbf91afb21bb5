// The desktop shortcuts as the settings page tells them, against the stand-in
// host answering as the Linux back end does under openbox's stock
// configuration (which holds Print) with no keyboard hook: a field whose
// chord does nothing says so, Health names each shortcut that does not work
// and leads to its tab, and a recorded chord the desktop would not serve is
// refused with the old one kept. Screenshots in both themes and the four
// languages at the window's smallest size, for a person to look at.
import { mkdirSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { beforeAll, describe, expect, it } from 'vitest';
import { TEXT_TABLES } from '../../../ui/src/i18n';
import { fillPlaceholders, lookupText } from '../../../ui/src/runtime/texts';
import { cutTexts } from './cutTexts';
import { eventually, type Answer, type StandInHost } from './standInHost';
import { settingsScript, useSettingsBrowser } from './settingsStandIn';

const shots = join(process.env.UI_SCREENSHOT_DIR ?? join(tmpdir(), 'velutrin-ui-screenshots'), 'settings-shortcuts');
const { openSettings } = useSettingsBrowser();
beforeAll(() => mkdirSync(shots, { recursive: true }));

const LANGUAGES = ['en', 'ru', 'de', 'es'] as const;
const say = (language: string, key: string) => lookupText(TEXT_TABLES[language], key)!;
// The settings window's smallest size.
const SMALLEST = { width: 900, height: 700 };

// The back end's judgement of the default chords, each told with its chord.
function judgedDefaults(states: Record<string, string> = {}) {
  const chord = (ctrl: boolean, alt: boolean, shift: boolean, win: boolean, vk: number) => ({ ctrl, alt, shift, win, vk, scan_code: 0 });
  return {
    alt_y: { state: states.alt_y ?? 'works', ...chord(false, true, false, false, 89) },
    alt_n: { state: states.alt_n ?? 'works', ...chord(false, true, false, false, 78) },
    clipboard_history: { state: states.clipboard_history ?? 'works', ...chord(false, false, false, true, 67) },
    screenshot: { state: states.screenshot ?? 'works', ...chord(false, false, false, false, 44) },
  };
}

// The hook status of the Linux build with openbox holding Print: the back
// end's own sentence names only the shortcuts that work.
const OPENBOX_STATUS = {
  keyboard_installed: true,
  mouse_installed: true,
  hooks_available: false,
  correction_hotkey_served: true,
  message: 'The keyboard hook is not available on this system: layout switching, key remaps and the dictation shortcut are off. Desktop shortcuts that work: editor, text correction, clipboard history.',
  shortcuts: judgedDefaults({ screenshot: 'taken' }),
};

// check_recorded_hotkey as the Linux back end answers it there (see the
// chord trial's tests): only Alt with one key for the AI chords, Print held
// by openbox, anything else free.
function linuxChordTrial(args: Record<string, unknown>): Answer {
  const { slot, ctrl, alt, shift, vk, scanCode } = args as { slot: string; ctrl: boolean; alt: boolean; shift: boolean; vk: number; scanCode: number };
  if ((slot === 'alt_y' || slot === 'alt_n') && (!alt || ctrl || shift)) return { value: { refused: 'alt_with_one_key_only' } };
  if (scanCode !== 0) return { value: { refused: 'kind' } };
  if (vk === 44 && !ctrl && !alt && !shift) return { value: { refused: 'held_elsewhere' } };
  return { value: { refused: null } };
}

const captured = (fields: Record<string, unknown>) => ({ vk: 0, scan_code: 0, ctrl: false, alt: false, shift: false, label: '', ...fields });
const savesOf = (host: StandInHost) => host.callsOf('set_app_config').length;

async function openOnLinux(language: string, theme: 'light' | 'dark' = 'light') {
  const host = await openSettings(
    { ...settingsScript({ ui_language: language, theme }), get_hook_status: { value: OPENBOX_STATUS }, check_recorded_hotkey: linuxChordTrial },
    { dark: theme === 'dark', viewport: SMALLEST },
  );
  await host.page.addStyleTag({ content: '*, *::before, *::after { transition: none !important; }' });
  return host;
}

async function showTab(host: StandInHost, tab: string) {
  await host.page.locator(`[data-tab="${tab}"]`).click();
  await eventually(async () => (await host.page.locator('[data-view="settings"]').getAttribute('data-tab-shown')) === tab, tab);
}

async function record(host: StandInHost, slot: string, result: Record<string, unknown>) {
  await host.page.locator(`[data-hotkey="${slot}"] [data-action="record"]`).click();
  await eventually(async () => (await host.page.locator(`[data-hotkey="${slot}"]`).getAttribute('data-recording')) === 'true', 'recording');
  await host.emit('hotkey-recorded', captured(result));
  await eventually(async () => (await host.page.locator(`[data-hotkey="${slot}"]`).getAttribute('data-recording')) === 'false', 'recorded');
}

describe('a recorded chord the desktop cannot register', () => {
  // [field, tab, what was recorded, the chord shown before and after, text keys of the reason]
  const REFUSED: Array<[string, string, Record<string, unknown>, string[], string[]]> = [
    ['alt_y', 'keyboard', { ctrl: true, shift: true, vk: 89, label: 'Ctrl+Shift+Y' }, ['Alt', 'Y'], ['settings.hotkey.cannotRegister', 'settings.hotkey.altOnly']],
    ['alt_n', 'keyboard', { ctrl: true, alt: true, vk: 78, label: 'Ctrl+Alt+N' }, ['Alt', 'N'], ['settings.hotkey.cannotRegister', 'settings.hotkey.altOnly']],
    ['screenshot', 'screenshots', { vk: 44, label: 'Print Screen' }, ['Ctrl', 'Shift', 'S'], ['settings.hotkey.heldElsewhere']],
  ];
  it.each(LANGUAGES)('is refused in %s, the old chord kept and the reason told', async (language) => {
    const host = await openOnLinux(language);
    await host.emit('app-language-changed', language);
    for (const [slot, tab, result, kept, reasons] of REFUSED) {
      await showTab(host, tab);
      if (slot === 'screenshot') {
        // A chord that works first, so the refusal keeps it.
        await record(host, slot, { ctrl: true, shift: true, vk: 83, label: 'Ctrl+Shift+S' });
        await eventually(async () => (await host.page.locator('[data-hotkey="screenshot"] .vn-kbd').allTextContents()).join('+') === 'Ctrl+Shift+S', 'Ctrl+Shift+S saved');
        // What was found of Print is not said of the new chord, not judged yet.
        expect(await host.page.locator('[data-hotkey="screenshot"] [data-hotkey-notice]').count()).toBe(0);
      }
      const saves = savesOf(host);
      await record(host, slot, result);
      const error = host.page.locator(`[data-hotkey="${slot}"] [data-hotkey-error]`);
      await error.waitFor();
      const chord = String(result.label);
      expect(await error.textContent()).toBe(reasons.map((key) => fillPlaceholders(say(language, key), { chord })).join(' '));
      expect(savesOf(host), `${slot}: nothing saved`).toBe(saves);
      expect(await host.page.locator(`[data-hotkey="${slot}"] .vn-kbd`).allTextContents()).toEqual(kept);
      expect(await cutTexts(host.page, '[data-hotkey-error]')).toEqual([]);
      writeFileSync(join(shots, `refused-${slot}-${language}.png`), await host.page.screenshot());
    }
  });

  it('a chord the desktop takes is saved, as before', async () => {
    const host = await openOnLinux('en');
    await showTab(host, 'keyboard');
    await record(host, 'alt_y', { alt: true, vk: 75, label: 'Alt+K' });
    await eventually(() => savesOf(host) === 1, 'the save');
    const general = (host.callsOf('set_app_config')[0].args.newConfig as { general: Record<string, unknown> }).general;
    expect(general).toMatchObject({ alt_y_hotkey_alt: true, alt_y_hotkey_ctrl: false, alt_y_hotkey_shift: false, alt_y_hotkey_vk: 75 });
    expect(host.callsOf('check_recorded_hotkey')[0].args).toMatchObject({ slot: 'alt_y', alt: true, ctrl: false, shift: false, vk: 75 });
    expect(await host.page.locator('[data-hotkey="alt_y"] [data-hotkey-error]').count()).toBe(0);
  });
});

describe.each(['light', 'dark'] as const)('a chord another program holds, in the %s theme', (theme) => {
  it.each(LANGUAGES)('is told in the field and in Health, in %s', async (language) => {
    const host = await openOnLinux(language, theme);
    await host.emit('app-language-changed', language);
    // The Screenshots tab: Print Screen is shown, and said to do nothing.
    await showTab(host, 'screenshots');
    const notice = host.page.locator('[data-hotkey="screenshot"] [data-hotkey-notice]');
    await notice.waitFor();
    expect(await notice.textContent()).toBe(say(language, 'settings.hotkey.taken'));
    expect(await host.page.locator('[data-hotkey="alt_y"] [data-hotkey-notice]').count()).toBe(0);
    expect(await cutTexts(host.page, '[data-hotkey-notice]')).toEqual([]);
    writeFileSync(join(shots, `screenshots-taken-${theme}-${language}.png`), await host.page.screenshot());
    // The Keyboard tab: every chord there works; the hint promises only Alt with one key.
    await showTab(host, 'keyboard');
    expect(await host.page.locator('[data-hotkey-notice]').count()).toBe(0);
    // The hint follows the hook status, which the page reads when the tab is drawn.
    const hint = host.page.locator('[data-hotkey="alt_y"] .vn-hotkey-recorder__hint');
    await eventually(async () => (await hint.textContent()) === say(language, 'settings.hotkey.altOnlyHint'), 'the hint for Alt with one key');
    // Health: the taken shortcut by name and chord, and the way to its tab.
    await showTab(host, 'health');
    const entry = host.page.locator('[data-shortcut-trouble] [data-shortcut="screenshot"]');
    await entry.waitFor();
    expect(await host.page.locator('[data-shortcut-trouble] [data-shortcut]').count()).toBe(1);
    const tabName = say(language, 'settings.tabs.screenshots');
    expect(await entry.textContent()).toBe(
      fillPlaceholders(say(language, 'settings.health.shortcutTaken'), { shortcut: say(language, 'settings.hotkey.slots.screenshot'), chord: 'Print Screen' }) +
        fillPlaceholders(say(language, 'settings.health.changeIn'), { tab: tabName }),
    );
    expect(await cutTexts(host.page, '[data-shortcut-trouble] li span, [data-shortcut-trouble] button')).toEqual([]);
    await host.page.locator('[data-advanced] summary').click();
    writeFileSync(join(shots, `health-taken-${theme}-${language}.png`), await host.page.screenshot());
    await host.page.locator('[data-open-tab="screenshots"]').click();
    await eventually(async () => (await host.page.locator('[data-view="settings"]').getAttribute('data-tab-shown')) === 'screenshots', 'the Screenshots tab');
  });
});

describe.each(['light', 'dark'] as const)('the AI shortcuts once the user has changed them, in the %s theme', (theme) => {
  // Text correction moved to Ctrl+Alt+N (the hook serves it), Alt+Y held by
  // another program: every text names each shortcut by what it does, with
  // the user's chord.
  const changed = { alt_n_hotkey_ctrl: true, alt_n_hotkey_alt: true, alt_n_hotkey_vk: 78 };
  const status = {
    ...OPENBOX_STATUS,
    hooks_available: true,
    shortcuts: { ...judgedDefaults({ alt_y: 'taken' }), alt_n: { state: 'works', ctrl: true, alt: true, shift: false, win: false, vk: 78, scan_code: 0 } },
  };
  it.each(LANGUAGES)('Health and the Keyboard tab name them by what they do, in %s', async (language) => {
    const host = await openSettings(
      { ...settingsScript({ ui_language: language, theme, ...changed }), get_hook_status: { value: status }, check_recorded_hotkey: linuxChordTrial },
      { dark: theme === 'dark', viewport: SMALLEST },
    );
    await host.page.addStyleTag({ content: '*, *::before, *::after { transition: none !important; }' });
    await host.emit('app-language-changed', language);
    await showTab(host, 'health');
    const entry = host.page.locator('[data-shortcut-trouble] [data-shortcut="alt_y"]');
    await entry.waitFor();
    expect(await host.page.locator('[data-shortcut-trouble] [data-shortcut]').count()).toBe(1);
    expect(await entry.locator('span').textContent()).toBe(
      fillPlaceholders(say(language, 'settings.health.shortcutTaken'), { shortcut: say(language, 'settings.hotkey.slots.altY'), chord: 'Alt+Y' }),
    );
    expect(await entry.textContent(), 'a default chord in the name').not.toMatch(/Alt\+Y.*Alt\+Y/);
    writeFileSync(join(shots, `health-changed-${theme}-${language}.png`), await host.page.screenshot());
    await host.page.locator('[data-open-tab="keyboard"]').click();
    await eventually(async () => (await host.page.locator('[data-view="settings"]').getAttribute('data-tab-shown')) === 'keyboard', 'the Keyboard tab');
    const labels = await host.page.locator('.vn-hotkey-row__label').allTextContents();
    expect(labels.slice(0, 2)).toEqual([say(language, 'settings.hotkey.slots.altY'), say(language, 'settings.hotkey.slots.altN')]);
    expect(await host.page.locator('[data-setting="ai_hotkeys_enabled"] .vn-label-desc').textContent()).toBe(
      fillPlaceholders(say(language, 'settings.aiHotkeysDesc'), { editor: 'Alt+Y', correction: 'Ctrl+Alt+N' }),
    );
    expect(await host.page.locator('[data-hotkey="alt_n"] .vn-kbd').allTextContents()).toEqual(['Ctrl', 'Alt', 'N']);
    expect(await host.page.locator('[data-hotkey="alt_y"] [data-hotkey-notice]').textContent()).toBe(say(language, 'settings.hotkey.taken'));
    expect(await cutTexts(host.page, '.vn-hotkey-row__label, [data-setting="ai_hotkeys_enabled"] .vn-label-desc')).toEqual([]);
    writeFileSync(join(shots, `keyboard-changed-${theme}-${language}.png`), await host.page.screenshot());
  });
});

describe("Health's way to a shortcut's field", () => {
  it('opens its tab with the field in view and marked', async () => {
    const host = await openSettings(
      { ...settingsScript(), get_hook_status: { value: { ...OPENBOX_STATUS, shortcuts: judgedDefaults({ clipboard_history: 'taken' }) } } },
      { viewport: SMALLEST },
    );
    await showTab(host, 'health');
    await host.page.locator('[data-shortcut-trouble] [data-open-tab="keyboard"]').click();
    await eventually(async () => (await host.page.locator('[data-view="settings"]').getAttribute('data-tab-shown')) === 'keyboard', 'the Keyboard tab');
    const row = host.page.locator('.vn-hotkey-row:has([data-hotkey="clipboard_history"])');
    await eventually(async () => (await row.getAttribute('data-marked')) === 'true', 'the field marked');
    const box = await row.boundingBox();
    expect(box, 'the field laid out').not.toBeNull();
    expect(box!.y >= 0 && box!.y + box!.height <= SMALLEST.height, `the field in view at ${box!.y}`).toBe(true);
    writeFileSync(join(shots, 'health-to-clipboard-history-field.png'), await host.page.screenshot());
  });
});

describe('where every shortcut works', () => {
  it('no field and no Health line speaks of a taken chord', async () => {
    const host = await openSettings({
      ...settingsScript(),
      get_hook_status: { value: { ...OPENBOX_STATUS, shortcuts: judgedDefaults() } },
    });
    await showTab(host, 'screenshots');
    await host.page.locator('[data-hotkey="screenshot"]').waitFor();
    expect(await host.page.locator('[data-hotkey-notice]').count()).toBe(0);
    await showTab(host, 'health');
    await host.page.locator('[data-keyboard-check]').waitFor();
    expect(await host.page.locator('[data-shortcut-trouble]').count()).toBe(0);
  });
});
