// The notice pages (help notices, update reminder) and the voice prompt pages
// in Chromium against a scripted host, plus their screenshots in both themes
// and the four languages (UI_SCREENSHOT_DIR).
import { mkdirSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { beforeAll, describe, expect, it } from 'vitest';
import { TEXT_TABLES } from '../../../ui/src/i18n';
import { lookupText } from '../../../ui/src/runtime/texts';
import { defaultScript, eventually, settingsRecord, StandInHost, useBrowserAndPages, type Script } from './standInHost';

const shots = process.env.UI_SCREENSHOT_DIR ?? join(tmpdir(), 'velutrin-ui-screenshots');
const shared = useBrowserAndPages();

beforeAll(() => {
  mkdirSync(shots, { recursive: true });
});

// The window sizes the shell opens these windows with.
const SIZES: Record<string, { width: number; height: number }> = {
  voice_help: { width: 520, height: 340 },
  text_correction_help: { width: 520, height: 340 },
  update_notice: { width: 560, height: 480 },
  voice_prompt: { width: 640, height: 560 },
  voice_install_notice: { width: 520, height: 360 },
};
const ENTRY: Record<string, string> = {
  voice_help: '/notice.html',
  text_correction_help: '/notice.html',
  update_notice: '/notice.html',
  voice_prompt: '/voice.html',
  voice_install_notice: '/voice.html',
};

async function openPage(label: string, script: Script, dark = false) {
  const context = await shared.newContext({ viewport: SIZES[label], colorScheme: dark ? 'dark' : 'light', reducedMotion: 'reduce' });
  const host = await StandInHost.open(context, shared.url(), label, script, ENTRY[label]);
  await host.load();
  await host.page.locator(`[data-view="${label}"]`).waitFor();
  return host;
}

const text = (host: StandInHost, selector: string) => host.page.locator(selector).innerText();

const STATUS = {
  state: 'available',
  current_version: '1.1.7',
  current_build: 117,
  available_version: '1.2.0',
  downloaded: 0,
  total: null,
  checked_at: 1_767_000_000,
  remind_after: 0,
  install_directory: 'C:\\Users\\<b>Ann</b>\\AppData\\Local\\Velutrin',
};

const updateScript = (status: Record<string, unknown> = {}): Script => ({
  ...defaultScript(),
  get_update_status: { value: { ...STATUS, ...status } },
  defer_update_one_day: { value: { ...STATUS, ...status, remind_after: 1_900_000_000 } },
  check_for_updates: { value: true },
  install_latest_update: { value: true },
});

describe('help notices', () => {
  it.each([
    ['text_correction_help', {}, 'Alt+N', 'AI text correction'],
    ['voice_help', { voice_hotkey_ctrl_enabled: true, voice_hotkey_alt_enabled: true }, 'Ctrl+Alt', 'Voice dictation'],
    ['voice_help', {}, 'Ctrl+Shift', 'Voice dictation'],
  ])('%s with %j names %s and hides itself on Close', async (label, general, hotkey, title) => {
    const host = await openPage(label, defaultScript(general));
    await eventually(async () => (await text(host, '.vn-kbd')) === hotkey, `the shortcut ${hotkey}`);
    expect(await text(host, '#tray-help-title')).toBe(title);
    const body = `${await text(host, '.vn-notice-body')} ${await text(host, '.vn-notice-hint')}`;
    expect(body).not.toContain('{hotkey}');
    if (label === 'text_correction_help') expect(body).toContain('Press Alt+N');
    else expect(body).toContain(`with ${hotkey}.`);
    await host.page.locator('.vn-notice-button').click();
    await eventually(() => host.callsOf('hide_app_window').length === 1, 'hide');
    expect(host.callsOf('hide_app_window')[0].args).toEqual({ label });
    expect(host.pageErrors).toEqual([]);
  });
});

describe('help notices and the keyboard', () => {
  it.each(['voice_help', 'text_correction_help'])('%s hides itself on Escape', async (label) => {
    const host = await openPage(label, defaultScript());
    await host.page.locator('.vn-notice-button').waitFor();
    await host.page.keyboard.press('Escape');
    await eventually(() => host.callsOf('hide_app_window').length === 1, 'hide on Escape');
    expect(host.callsOf('hide_app_window')[0].args).toEqual({ label });
    expect(host.pageErrors).toEqual([]);
  });
});

describe('the update notice', () => {
  it('Later defers a day, hides the reminder and shows the returned status; no check button or dates', async () => {
    const host = await openPage('update_notice', updateScript());
    await host.page.locator('[data-action="later"]').waitFor();
    expect(await host.page.locator('[data-action="check"]').count()).toBe(0);
    expect(await host.page.locator('[data-role="checked-at"], [data-role="remind-after"]').count()).toBe(0);
    expect(await host.page.locator('#updates-title').textContent()).toBe('An Velutrin update is available');
    expect(await text(host, '[data-role="available-version"]')).toBe('New version: 1.2.0');
    // The folder is shown as the text it is, markup and all.
    expect(await text(host, '[data-role="install-directory"]')).toBe(STATUS.install_directory);
    await host.page.locator('[data-action="later"]').click();
    await eventually(() => host.callsOf('hide_app_window').length === 1, 'hide after the deferral');
    expect(host.names().indexOf('defer_update_one_day')).toBeLessThan(host.names().indexOf('hide_app_window'));
    expect(host.callsOf('hide_app_window')[0].args).toEqual({ label: 'update_notice' });
  });

  it('a failed Later keeps the window and says why', async () => {
    const host = await openPage('update_notice', { ...updateScript(), defer_update_one_day: { error: 'busy' } });
    await host.page.locator('[data-action="later"]').click();
    await eventually(async () => (await text(host, '[data-role="update-state"]')) === 'An update operation is already in progress.', 'busy');
    host.setAnswer('defer_update_one_day', { error: 'disk full' });
    await host.page.locator('[data-action="later"]').click();
    await eventually(async () => (await text(host, '[data-role="update-state"]')) === 'Could not save the reminder. Try again.', 'defer_failed');
    expect(host.callsOf('hide_app_window')).toHaveLength(0);
  });

  it('while downloading every button is off and the bar is indeterminate without a size', async () => {
    const host = await openPage('update_notice', updateScript({ state: 'downloading', total: null, downloaded: 10 }));
    const bar = host.page.locator('[role="progressbar"] .vn-progress-fill--indeterminate');
    await bar.waitFor();
    expect(await host.page.locator('[data-action]:enabled').count()).toBe(0);
    host.setAnswer('get_update_status', { value: { ...STATUS, state: 'downloading', total: 200, downloaded: 101 } });
    await eventually(async () => (await host.page.locator('[role="progressbar"]').getAttribute('aria-valuenow')) === '51', '51 %', 3000);
  });

  it('a failed poll shows "unavailable" only until the service answers again', async () => {
    const host = await openPage('update_notice', { ...updateScript(), get_update_status: { error: 'pipe closed' } });
    await eventually(async () => (await text(host, '[data-role="update-state"]')) === 'Could not read update status. Try again.', 'unavailable');
    host.setAnswer('get_update_status', { value: STATUS });
    await eventually(async () => (await text(host, '[data-role="update-state"]')) === 'An update is ready to download.', 'recovered', 3000);
  });

  it('a double click on Install runs one install', async () => {
    const host = await openPage('update_notice', { ...updateScript(), install_latest_update: { hold: true } });
    await host.page.locator('[data-action="install"]').dblclick();
    await eventually(() => host.callsOf('install_latest_update').length === 1, 'install');
    await new Promise((resolve) => setTimeout(resolve, 100));
    expect(host.callsOf('install_latest_update')).toHaveLength(1);
    host.setAnswer('get_update_status', { value: { ...STATUS, state: 'installer_started' } });
    await host.release(host.callsOf('install_latest_update')[0].id, { value: true });
    await eventually(async () => (await text(host, '[data-role="update-state"]')).startsWith('Installer started.'), 'installer started');
    expect(await host.page.locator('[data-action]:enabled').count()).toBe(0);
  });
});

const NO_MODEL = { model_installed: false, partial_download_present: false, downloading: false, error: null };
const voiceScript = (status: Record<string, unknown> = NO_MODEL, general: Record<string, unknown> = {}): Script => ({
  ...defaultScript({ voice_hotkey_ctrl_enabled: true, voice_hotkey_shift_enabled: true, ...general }),
  get_voice_status: { value: status },
  probe_parakeet_model_download_progress: { error: 'size not known yet' },
});

const fillWidth = (host: StandInHost) =>
  host.page.locator('.vn-voice-progress-fill').evaluate((el) => parseFloat((el as HTMLElement).style.width));

describe('the voice prompt', () => {
  it('a partial file on disk shows the resumable face with its kilobytes and at most 95 %', async () => {
    const host = await openPage(
      'voice_prompt',
      voiceScript({ ...NO_MODEL, partial_download_present: true, partial_download_bytes: 600 * 1024, partial_download_total: 600 * 1024 }),
    );
    await eventually(async () => (await text(host, '.vn-voice-hero-title')) === 'Download can be resumed', 'partial title');
    expect(await text(host, '[data-role="progress-text"]')).toBe('Resuming: 600 KB / 600 KB · 100%');
    expect(await fillWidth(host)).toBe(95);
    expect(await text(host, '[data-action="download"]')).toBe('Resume download');
    expect(await host.page.locator('.vn-voice-prose p').allTextContents()).toEqual([
      'Модель скачана не полностью.',
      'Можно продолжить загрузку.',
      'После завершения диктовка заработает.',
    ]);
  });

  it('downloads through its channel, keeps the furthest report and ends on the ready face with the shortcut', async () => {
    const host = await openPage('voice_prompt', { ...voiceScript(), download_parakeet_model: { hold: true } });
    // An English page still shows the fixed Russian lines, naming the default shortcut.
    await eventually(async () => (await text(host, '.vn-voice-prose')).includes('Ctrl+Shift: говорить.'), 'prose');
    await host.page.locator('[data-action="download"]').click();
    await eventually(() => host.callsOf('download_parakeet_model').length === 1, 'download call');
    const saved = host.callsOf('set_app_config')[0].args.newConfig as { general: Record<string, unknown> };
    expect(saved.general.voice_enabled).toBe(false);
    expect(host.names().indexOf('set_app_config')).toBeLessThan(host.names().indexOf('download_parakeet_model'));
    const channel = (host.callsOf('download_parakeet_model')[0].args.onProgress as { __channel: number }).__channel;
    const MB = 1024 * 1024;
    await host.sendChannel(channel, { downloaded: 40 * MB, total: 100 * MB, percentage: 40, stage: 'downloading', resumable: false, indeterminate: false });
    await eventually(async () => (await fillWidth(host)) === 40, '40 %');
    expect(await text(host, '[data-action="download"]')).toBe('Downloading…');
    expect(await host.page.locator('[data-action="download"]').isDisabled()).toBe(true);
    // A late, smaller report from the event does not send the bar back, nor do NaN fields.
    await host.emit('voice-model-download-progress', { downloaded: 10 * MB, total: 100 * MB, percentage: 10, stage: 'downloading' });
    await host.emit('voice-model-download-progress', { downloaded: Number.NaN, percentage: 'x' });
    await host.sendChannel(channel, { downloaded: 60 * MB, total: 100 * MB, percentage: 60, stage: 'downloading', resumable: false, indeterminate: false });
    await eventually(async () => (await fillWidth(host)) === 60, '60 %');
    expect(await text(host, '[data-role="progress-text"]')).toMatch(/^Downloading: 61,440 KB \/ 102,400 KB · 60% · avg speed: [\d.]+ MB\/s · Left: \d+:\d\d$/);
    host.setAnswer('get_voice_status', { value: { ...NO_MODEL, model_installed: true } });
    await host.release(host.callsOf('download_parakeet_model')[0].id, { value: null });
    await eventually(async () => (await text(host, '.vn-voice-hero-title')) === 'Model downloaded', 'ready face');
    expect(await text(host, '.vn-voice-hero-desc')).toBe('Press Ctrl+Shift to dictate');
    expect(await host.page.locator('.vn-voice-card, [data-action="download"]').count()).toBe(0);
    // A late "downloading" report after completion changes nothing.
    await host.emit('voice-model-download-progress', { downloaded: 70 * MB, total: 100 * MB, percentage: 70, stage: 'downloading' });
    await new Promise((resolve) => setTimeout(resolve, 100));
    expect(await text(host, '.vn-voice-hero-title')).toBe('Model downloaded');
    await host.page.locator('[data-action="dismiss"]').click();
    await eventually(() => host.callsOf('hide_app_window').length === 1, 'hide');
    expect(host.callsOf('hide_app_window')[0].args).toEqual({ label: 'voice_prompt' });
    expect(host.pageErrors).toEqual([]);
  });

  it('the completion event alone brings the ready face once the model is there', async () => {
    const host = await openPage('voice_prompt', voiceScript());
    await host.page.locator('[data-action="download"]').waitFor();
    host.setAnswer('get_voice_status', { value: { ...NO_MODEL, model_installed: true } });
    await host.emit('voice-model-download-complete', null);
    await eventually(async () => (await text(host, '.vn-voice-hero-title')) === 'Model downloaded', 'ready face');
  });

  it('a blocked shortcut message keeps its line breaks and shows as text', async () => {
    const host = await openPage('voice_prompt', voiceScript());
    await host.page.locator('[data-action="download"]').waitFor();
    await host.emit('voice-hotkey-blocked', { message: 'Первая строка\n<b>вторая</b> строка' });
    await eventually(async () => (await host.page.locator('[data-role="blocked"]').count()) === 1, 'warning');
    expect(await text(host, '[data-role="blocked"]')).toBe('Первая строка\n<b>вторая</b> строка');
    expect(await host.page.locator('[data-role="blocked"] b').count()).toBe(0);
  });

  it('a failed download shows its error in the page language and lets the user try again', async () => {
    const host = await openPage('voice_prompt', { ...voiceScript(), download_parakeet_model: { error: 'connection reset' } });
    await host.page.locator('[data-action="download"]').click();
    await eventually(async () => (await host.page.locator('[data-role="download-error"]').count()) === 1, 'error box');
    expect(await text(host, '[data-role="download-error"]')).toBe('Failed to download the model: connection reset');
    await eventually(async () => !(await host.page.locator('[data-action="download"]').isDisabled()), 'button usable again');
    await host.emit('app-language-changed', 'de');
    await eventually(async () => !(await text(host, '[data-role="download-error"]')).startsWith('Failed'), 're-translated');
    expect(await text(host, '[data-role="download-error"]')).toMatch(/connection reset$/);
  });
});

describe('the voice install notice', () => {
  it('names the configured shortcut and hides itself', async () => {
    const host = await openPage('voice_install_notice', voiceScript(NO_MODEL, { voice_hotkey_ctrl_enabled: false, voice_hotkey_alt_enabled: true, voice_hotkey_vk: 86 }));
    await eventually(async () => (await text(host, '.vn-voice-install-lead')).includes('Alt+Shift+V'), 'shortcut');
    expect(await host.page.locator('.vn-voice-install-list li').count()).toBe(3);
    await host.page.locator('.vn-voice-install-button').click();
    await eventually(() => host.callsOf('hide_app_window').length === 1, 'hide');
    expect(host.callsOf('hide_app_window')[0].args).toEqual({ label: 'voice_install_notice' });
  });
});

// Each window as a user sees it, for a person to look at; the checks fail on
// an unstyled page or text running out of its window.
const LOOKS: Array<[string, string, () => Script]> = [
  ['voice_help', 'voice-help', () => defaultScript()],
  ['text_correction_help', 'correction-help', () => defaultScript()],
  ['update_notice', 'update-notice', () => updateScript()],
  ['voice_prompt', 'voice-prompt', () => voiceScript()],
  ['voice_prompt', 'voice-prompt-partial', () => voiceScript({ ...NO_MODEL, partial_download_present: true, partial_download_bytes: 300 * 1024 * 1024, partial_download_total: 640 * 1024 * 1024 })],
  ['voice_prompt', 'voice-prompt-ready', () => voiceScript({ ...NO_MODEL, model_installed: true })],
  ['voice_install_notice', 'voice-install', () => defaultScript()],
  // Where the keyboard hook is missing, the texts told instead of the chord fit too.
  ['voice_prompt', 'voice-prompt-no-hook', () => ({ ...voiceScript(), get_hook_status: { value: { hooks_available: false } } })],
  ['voice_install_notice', 'voice-install-no-hook', () => ({ ...defaultScript(), get_hook_status: { value: { hooks_available: false } } })],
  [
    'text_correction_help',
    'correction-help-no-hook',
    () => ({ ...defaultScript({ alt_n_hotkey_ctrl: true }), get_hook_status: { value: { hooks_available: false, correction_hotkey_served: false } } }),
  ],
];

describe.each(['light', 'dark'] as const)('the notice and voice windows in the %s theme', (theme) => {
  // One window per view; the language switches as the settings page switches it.
  it.each(LOOKS)('%s (%s) in the four languages', async (label, name, script) => {
    const base = script();
    const config = (base.get_app_config as { value: { general: Record<string, unknown> } }).value;
    const host = await openPage(label, { ...base, get_app_config: { value: { ...config, general: { ...config.general, theme, ui_language: 'en' } } } }, theme === 'dark');
    await eventually(async () => (await host.page.evaluate(() => document.documentElement.dataset.theme)) === theme, theme);
    for (const language of ['en', 'ru', 'de', 'es'] as const) {
      await host.emit('app-language-changed', language);
      await host.page.waitForTimeout(300); // settle transitions and first answers
      const overflow = await host.page.evaluate(() => {
        const root = document.scrollingElement!;
        const list = document.querySelector('.vn-voice-install-list, .vn-voice-dialog-body');
        return {
          x: root.scrollWidth > root.clientWidth,
          y: root.scrollHeight > root.clientHeight,
          inner: list ? list.scrollHeight > list.clientHeight + 1 : false,
        };
      });
      expect(overflow, `${name} ${theme} ${language} fits its window`).toEqual({ x: false, y: false, inner: false });
      // A window without a frame shows what lies inside it and nothing else:
      // content centred in a window too small for it runs off the top and the
      // bottom without any scrolling to see. So every part lies inside the
      // window, no part cuts its own content off, and the buttons keep clear
      // of the window's edges.
      const fit = await host.page.evaluate((margin) => {
        const width = document.documentElement.clientWidth;
        const height = document.documentElement.clientHeight;
        const name = (element: Element) => [element.tagName.toLowerCase(), ...element.classList].join('.');
        const outside: string[] = [];
        const cut: string[] = [];
        const atEdge: string[] = [];
        for (const element of document.querySelectorAll('[data-view], [data-view] *')) {
          const box = element.getBoundingClientRect();
          if (box.width === 0 || box.height === 0) continue;
          if (box.left < -0.5 || box.top < -0.5 || box.right > width + 0.5 || box.bottom > height + 0.5) outside.push(name(element));
          const style = getComputedStyle(element);
          const scrolls = style.overflowY !== 'visible' || style.overflowX !== 'visible';
          if (scrolls && (element.scrollHeight > element.clientHeight + 1 || element.scrollWidth > element.clientWidth + 1)) cut.push(name(element));
          if (element.matches('button') && (box.left < margin || box.top < margin || width - box.right < margin || height - box.bottom < margin)) {
            atEdge.push(name(element));
          }
        }
        return { outside, cut, atEdge };
      }, 12);
      expect(fit, `${name} ${theme} ${language}: every part inside the window, nothing cut, buttons clear of the edges`).toEqual({
        outside: [],
        cut: [],
        atEdge: [],
      });
      const png = await host.page.screenshot();
      writeFileSync(join(shots, `${name}-${theme}-${language}.png`), png);
      expect(png.length).toBeGreaterThan(4000);
    }
    expect(host.pageErrors).toEqual([]);
    await host.page.context().close();
  });
});

// The Linux build has no keyboard hook, and the dictation chord is the
// hook's alone: where the hook status says so, the voice windows name no
// chord, neither the default nor the configured one, and say why instead.
describe('the voice windows without the keyboard hook', () => {
  const LANGUAGES = ['en', 'ru', 'de', 'es'] as const;
  const withoutHook = (script: Script): Script => ({ ...script, get_hook_status: { value: { hooks_available: false } } });
  const chordScript = (status: Record<string, unknown> = NO_MODEL) =>
    withoutHook(voiceScript(status, { voice_hotkey_ctrl_enabled: true, voice_hotkey_alt_enabled: true, voice_hotkey_shift_enabled: false }));
  const CHORDS = ['Ctrl+Shift', 'Ctrl+Alt'];
  const say = (language: string, path: string) => lookupText(TEXT_TABLES[language], path)!;

  // [screenshot name, window, what the user did before, the text told instead of the chord]
  const PLACES: Array<[string, string, (host: StandInHost) => Promise<void>, (language: string) => string]> = [
    ['voice-prompt', 'voice_prompt', async () => undefined, (language) => say(language, 'voice.subtitleNoHook')],
    [
      'voice-prompt-just-downloaded',
      'voice_prompt',
      async (host) => {
        host.setAnswer('get_voice_status', { value: { ...NO_MODEL, model_installed: true } });
        await host.emit('voice-model-download-complete', null);
        await host.page.locator('.vn-voice-dialog--ready').waitFor();
      },
      (language) => say(language, 'notice.voiceNoHook'),
    ],
    ['voice-install', 'voice_install_notice', async () => undefined, (language) => say(language, 'notice.voiceNoHook')],
    [
      'voice-prompt-partial',
      'voice_prompt',
      async (host) => {
        host.setAnswer('get_voice_status', { value: { ...NO_MODEL, partial_download_present: true, partial_download_bytes: 300 * 1024 * 1024, partial_download_total: 640 * 1024 * 1024 } });
        await host.page.locator('[data-role="progress-text"]').waitFor();
      },
      (language) => say(language, 'voice.partialTitle'),
    ],
    [
      'voice-prompt-ready',
      'voice_prompt',
      async (host) => {
        host.setAnswer('get_voice_status', { value: { ...NO_MODEL, model_installed: true } });
        await host.page.locator('.vn-voice-dialog--ready').waitFor();
      },
      (language) => say(language, 'notice.voiceNoHook'),
    ],
  ];
  // What would tell that dictation works here: the texts that name a way to
  // dictate or say it is ready, each piece around a chord, and the fixed
  // lines of the prompt that say so.
  const promises = (language: string) => [
    ...['voice.readyTitle', 'voice.readyJustDownloadedHint', 'voice.installNoticeTitle', 'voice.installNoticeHowTo', 'voice.installNoticePause', 'voice.enabledAfterDownload']
      .flatMap((path) => say(language, path).split('{hotkey}'))
      .map((piece) => piece.trim())
      .filter((piece) => piece.length > 8),
    'Речь вставляется в активное поле.',
    'После завершения диктовка заработает.',
  ];

  it.each(LANGUAGES.flatMap((language) => PLACES.map(([name, label, prepare, expected]) => [name, language, label, prepare, expected] as const)))(
    '%s in %s names no chord',
    async (name, language, label, prepare, expected) => {
      const base = chordScript();
      const config = (base.get_app_config as { value: { general: Record<string, unknown> } }).value;
      const host = await openPage(label, { ...base, get_app_config: { value: { ...config, general: { ...config.general, ui_language: language } } } });
      await prepare(host);
      const view = host.page.locator(`[data-view="${label}"]`);
      await eventually(async () => (await view.innerText()).includes(expected(language)), `the text without a chord: ${expected(language)}`);
      // What shows, and what a pointer resting on a cut line shows.
      const shown = `${await view.innerText()}\n${(await view.evaluate((root) => [...root.querySelectorAll('[title]')].map((e) => e.getAttribute('title')))).join('\n')}`;
      for (const chord of CHORDS) expect(shown, `${name} ${language}`).not.toContain(chord);
      expect(shown).not.toContain('{hotkey}');
      for (const promise of promises(language)) expect(shown, `${name} ${language} promises dictation`).not.toContain(promise);
      if (name === 'voice-prompt') {
        // The fixed lines stand as they are, but for those that tell how dictation works.
        expect(await host.page.locator('.vn-voice-prose p').allTextContents()).toEqual(['Нужна локальная модель.']);
      }
      await host.page.screenshot({ path: join(shots, `${name}-without-hook-${language}.png`) });
      expect(host.pageErrors).toEqual([]);
    },
  );
});

// Without the keyboard hook the desktop serves the correction chord only as
// Alt with one key; the hook status says whether the user's chord is served.
// A chord only the hook would match is not named, and the notice says why.
describe('the correction help without the keyboard hook', () => {
  const LANGUAGES = ['en', 'ru', 'de', 'es'] as const;
  const say = (language: string, path: string) => lookupText(TEXT_TABLES[language], path)!;
  const open = (language: string, general: Record<string, unknown>, served: boolean) => {
    const base = defaultScript({ ...general, ui_language: language });
    return openPage('text_correction_help', {
      ...base,
      get_hook_status: { value: { hooks_available: false, correction_hotkey_served: served } },
    });
  };

  it.each(LANGUAGES)('a chord only the hook serves is not named in %s', async (language) => {
    const host = await open(language, { alt_n_hotkey_ctrl: true, alt_n_hotkey_alt: true, alt_n_hotkey_vk: 78 }, false);
    const view = host.page.locator('[data-view="text_correction_help"]');
    const told = say(language, 'notice.correctionNoHook');
    expect(told, `the text in ${language}`).toBeTruthy();
    await eventually(async () => (await view.innerText()).includes(told), `the text without a chord: ${told}`);
    const shown = await view.innerText();
    expect(shown).not.toContain('Ctrl+Alt+N');
    expect(shown).not.toContain('Alt+N');
    expect(shown).not.toContain('{hotkey}');
    expect(await host.page.locator('.vn-kbd').count()).toBe(0);
    await host.page.screenshot({ path: join(shots, `correction-help-without-hook-${language}.png`) });
    expect(host.pageErrors).toEqual([]);
  });

  it.each(LANGUAGES)('the default Alt+N, which the desktop registers, is still named in %s', async (language) => {
    const host = await open(language, {}, true);
    await eventually(async () => (await text(host, '.vn-kbd')) === 'Alt+N', 'the shortcut Alt+N');
    expect(await text(host, '.vn-notice-hint')).toBe(say(language, 'notice.correctionHint'));
    expect(host.pageErrors).toEqual([]);
  });
});

// The help window is hidden and shown again, never reloaded: what it says
// follows the settings and the served-shortcuts record, as the tray and
// Health do, with Health's reason for a chord that does nothing.
describe('the correction help after a change', () => {
  const LANGUAGES = ['en', 'ru', 'de', 'es'] as const;
  const say = (language: string, path: string) => lookupText(TEXT_TABLES[language], path)!;
  const fill = (template: string, values: Record<string, string>) => template.replace(/\{(\w+)\}/g, (_, name: string) => values[name] ?? '');
  const ALT_N = { alt_n_hotkey_ctrl: false, alt_n_hotkey_alt: true, alt_n_hotkey_shift: false, alt_n_hotkey_vk: 78 };
  const judged = (state: string, ctrl = false) => ({
    hooks_available: true,
    correction_hotkey_served: state === 'works',
    shortcuts: { alt_n: { state, ctrl, alt: true, shift: false, win: false, vk: 78, scan_code: 0 } },
  });

  it.each(LANGUAGES)('names the new chord and the reason Health gives, in %s', async (language) => {
    const host = await openPage('text_correction_help', {
      ...defaultScript({ ui_language: language, ...ALT_N }),
      get_hook_status: { value: judged('works') },
    });
    const kbd = host.page.locator('.vn-kbd');
    const hint = host.page.locator('[data-role="hint"]');
    await eventually(async () => (await kbd.count()) === 1 && (await kbd.innerText()) === 'Alt+N', 'Alt+N named');
    // The chord changed to Ctrl+Alt+N in the settings: the saved record's event.
    host.setAnswer('get_app_config', { value: settingsRecord({ ui_language: language, ...ALT_N, alt_n_hotkey_ctrl: true }) });
    host.setAnswer('get_hook_status', { value: judged('works', true) });
    await host.emit('app-config-changed', null);
    await eventually(async () => (await kbd.count()) === 1 && (await kbd.innerText()) === 'Ctrl+Alt+N', 'the new chord');
    expect(await text(host, '.vn-notice-body')).toContain('Ctrl+Alt+N');
    // Another program takes it: the help says so, as Health does.
    host.setAnswer('get_hook_status', { value: judged('taken', true) });
    await host.emit('hook-status', judged('taken', true));
    const taken = fill(say(language, 'settings.health.shortcutTaken'), { shortcut: say(language, 'settings.hotkey.slots.altN'), chord: 'Ctrl+Alt+N' });
    await eventually(async () => (await hint.innerText()) === taken, `the taken reason: ${taken}`);
    expect(await kbd.count()).toBe(0);
    expect(await text(host, '[data-view="text_correction_help"]')).not.toContain(say(language, 'notice.correctionNoHook'));
    await host.page.screenshot({ path: join(shots, `correction-help-taken-${language}.png`) });
    // AI hotkeys off, then on again; the window gains the focus when shown.
    host.setAnswer('get_hook_status', { value: judged('off', true) });
    await host.page.evaluate(() => window.dispatchEvent(new Event('focus')));
    await eventually(async () => (await hint.innerText()) === say(language, 'notice.correctionOff'), 'switched off');
    host.setAnswer('get_hook_status', { value: judged('works', true) });
    await host.page.evaluate(() => window.dispatchEvent(new Event('focus')));
    await eventually(async () => (await hint.innerText()) === say(language, 'notice.correctionHint'), 'on again');
    expect(await kbd.innerText()).toBe('Ctrl+Alt+N');
    expect(host.pageErrors).toEqual([]);
  });
});
