// The onboarding wizard in Chromium against a scripted host: the system
// language, picks that late answers must not undo, the steps, Finish, and
// its screenshots in both looks and the four languages.
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { defaultScript, eventually, LINUX_WEB_VIEW, screenshotFolder, StandInHost, usePageBrowser, WINDOWS_WEB_VIEW, type Answer, type Script } from './standInHost';

const shots = screenshotFolder();
const { openPage } = usePageBrowser();

function wizardScript(system: Answer = { value: 'en' }, general: Record<string, unknown> = {}): Script {
  return {
    ...defaultScript({ theme: 'system', ...general }),
    get_system_ui_language: system,
    complete_onboarding: { value: null },
  };
}

async function openWizard(script: Script = wizardScript(), dark = false, userAgent?: string) {
  // The window's own size.
  const host = await openPage('onboarding', script, { viewport: { width: 480, height: 520 }, dark, userAgent });
  await host.page.locator('[data-view="onboarding"]').waitFor();
  return host;
}

const selectedLanguage = (host: StandInHost) => host.page.locator('.vn-onboarding-option--selected').getAttribute('data-language');
const systemMarked = (host: StandInHost) =>
  host.page.locator('.vn-onboarding-option:has([data-role="system-language"])').evaluateAll((nodes) => nodes.map((n) => n.getAttribute('data-language')));
const welcome = (host: StandInHost) => host.page.locator('[data-role="welcome"]').innerText();
const root = (host: StandInHost, name: string) => host.page.evaluate((n) => document.documentElement.getAttribute(n), name);
const STORES = ['set_app_config', 'complete_onboarding'];

describe('the onboarding wizard', () => {
  it('a system language of "pt" is English: marked "Windows", chosen, and the page switches to it', async () => {
    const host = await openWizard(wizardScript({ value: 'pt' }, { ui_language: 'de' }));
    await eventually(async () => (await welcome(host)) === 'Welcome to Velutrin', 'English texts');
    expect(await selectedLanguage(host)).toBe('en');
    expect(await systemMarked(host)).toEqual(['en']);
    expect(await host.page.locator('.vn-onboarding-option').evaluateAll((n) => n.map((o) => o.getAttribute('data-language')))).toEqual(['en', 'ru', 'de', 'es']);
    expect(host.pageErrors).toEqual([]);
  });

  it.each([
    ['Windows', WINDOWS_WEB_VIEW],
    ['Linux', LINUX_WEB_VIEW],
  ])('the system language is marked with the name of the desktop it comes from: %s', async (name, userAgent) => {
    const host = await openWizard(wizardScript({ value: 'ru' }), false, userAgent);
    await eventually(async () => (await systemMarked(host)).join() === 'ru', 'Russian marked');
    expect(await host.page.locator('[data-role="system-language"]').innerText()).toMatch(new RegExp(`^${name}$`, 'i'));
  });

  it('the system language is chosen when it answers first; a failed answer leaves the page language and marks English', async () => {
    const german = await openWizard(wizardScript({ value: 'de' }));
    await eventually(async () => (await welcome(german)) === 'Willkommen bei Velutrin', 'German texts');
    expect(await selectedLanguage(german)).toBe('de');
    expect(await systemMarked(german)).toEqual(['de']);

    const failed = await openWizard(wizardScript({ error: 'no language' }, { ui_language: 'es' }));
    await eventually(async () => (await welcome(failed)) === 'Bienvenido a Velutrin', 'the page language');
    expect(await selectedLanguage(failed)).toBe('es');
    expect(await systemMarked(failed)).toEqual(['en']);
  });

  it('a Russian pick switches every text at once, stores nothing, and a late system answer does not undo it', async () => {
    const host = await openWizard(wizardScript({ hold: true }));
    await eventually(() => host.callsOf('get_system_ui_language').length === 1, 'the system language asked');
    await host.page.locator('[data-language="ru"]').click();
    await eventually(async () => (await welcome(host)) === 'Добро пожаловать в Velutrin', 'Russian texts');
    expect(await host.page.locator('[data-action="next"]').innerText()).toBe('Далее');
    expect(await host.page.locator('.vn-onboarding-option > span:first-child').allInnerTexts()).toEqual(['Английский', 'Русский', 'Немецкий', 'Испанский']);
    await host.release(host.callsOf('get_system_ui_language')[0].id, { value: 'de' });
    await eventually(async () => JSON.stringify(await systemMarked(host)) === '["de"]', 'German marked as the system language');
    expect(await selectedLanguage(host)).toBe('ru');
    expect(await welcome(host)).toBe('Добро пожаловать в Velutrin');
    expect(host.names().filter((name) => STORES.includes(name))).toEqual([]);
  });

  it('the settings read of the page root landing after the picks undoes neither the language nor the look', async () => {
    const host = await openWizard({ ...wizardScript({ value: 'en' }), get_app_config: { hold: true } });
    await eventually(() => host.callsOf('get_app_config').length >= 2, 'the root reads');
    await host.page.locator('[data-language="es"]').click();
    await host.page.locator('.vn-theme-btn[title="Oscuro"]').click();
    expect(await root(host, 'data-theme')).toBe('dark');
    for (const call of host.callsOf('get_app_config')) {
      await host.release(call.id, { value: { general: { ui_language: 'en', theme: 'light' }, hotkeys: {} } });
    }
    // The theme event of another window, too.
    await host.emit('app-theme-changed', 'light');
    await host.emit('app-language-changed', 'en');
    await host.page.waitForTimeout(100);
    expect(await root(host, 'data-theme')).toBe('dark');
    expect(await root(host, 'data-theme-preference')).toBe('dark');
    expect(await welcome(host)).toBe('Bienvenido a Velutrin');
    expect(await host.page.locator('.vn-theme-btn--active').getAttribute('title')).toBe('Oscuro');
  });

  it('Back and Next keep every choice; Finish sends the language, the dark look and voice off', async () => {
    const host = await openWizard(wizardScript({ value: 'en' }));
    await eventually(async () => (await selectedLanguage(host)) === 'en', 'English chosen');
    await host.page.locator('[data-language="de"]').click();
    await host.page.locator('.vn-theme-btn[title="Dunkel"]').click();
    expect(await root(host, 'data-theme')).toBe('dark');
    const bars = () => host.page.locator('[data-role="progress"] > *').evaluateAll((n) => n.map((b) => b.getAttribute('data-reached')));
    expect(await bars()).toEqual(['true', 'false']);
    await host.page.locator('[data-action="next"]').click();
    expect(await bars()).toEqual(['true', 'true']);
    expect(await host.page.locator('li').allInnerTexts()).toHaveLength(4);
    const voice = host.page.locator('[data-role="voice-enabled"]');
    expect(await voice.isChecked()).toBe(true);
    await voice.uncheck();
    await host.page.locator('[data-action="back"]').click();
    expect(await selectedLanguage(host)).toBe('de');
    await host.page.locator('[data-action="next"]').click();
    expect(await voice.isChecked()).toBe(false);
    expect(await host.page.locator('.vn-theme-btn--active').getAttribute('title')).toBe('Dunkel');
    await host.page.locator('[data-action="finish"]').click();
    await eventually(() => host.callsOf('complete_onboarding').length === 1, 'the completion');
    expect(host.callsOf('complete_onboarding')[0].args).toEqual({ language: 'de', theme: 'dark', voiceEnabled: false });
    // The page never hides itself: the back end does.
    expect(host.names().filter((name) => name === 'hide_app_window' || name.startsWith('window.'))).toEqual([]);
    expect(host.callsOf('set_app_config')).toEqual([]);
  });

  it('a double click on Finish sends one call; a failure keeps step 1 and Finish can be pressed again', async () => {
    const host = await openWizard({ ...wizardScript({ value: 'en' }), complete_onboarding: { hold: true } });
    await host.page.locator('[data-action="next"]').click();
    const finish = host.page.locator('[data-action="finish"]');
    await finish.dblclick();
    await eventually(() => host.callsOf('complete_onboarding').length === 1, 'the completion');
    expect(await finish.innerText()).toBe('…');
    expect(await finish.isDisabled()).toBe(true);
    await host.page.waitForTimeout(100);
    expect(host.callsOf('complete_onboarding')).toHaveLength(1);
    await host.release(host.callsOf('complete_onboarding')[0].id, { error: 'disk full' });
    await eventually(async () => !(await finish.isDisabled()), 'Finish enabled again');
    expect(await finish.innerText()).toBe('Finish');
    expect(await host.page.getAttribute('[data-view="onboarding"]', 'data-step')).toBe('1');
    expect(host.consoleErrors.some((text) => text.includes('disk full'))).toBe(true);
    host.setAnswer('complete_onboarding', { value: null });
    await finish.click();
    await eventually(() => host.callsOf('complete_onboarding').length === 2, 'the second try');
  });
});

describe('the onboarding wizard as a user sees it', () => {
  const TITLES = { en: 'Welcome to Velutrin', ru: 'Добро пожаловать в Velutrin', de: 'Willkommen bei Velutrin', es: 'Bienvenido a Velutrin' } as const;
  // The switch's buttons in their order: light, dark, system.
  const THEME_BUTTON = { light: 0, dark: 1 } as const;
  it('where the hooks do not see the user (Linux) it promises no Alt remaps, layout switching or dictation chord', async () => {
    const host = await openWizard({ ...wizardScript(), get_hook_status: { value: { hooks_available: false } } });
    await host.page.getByRole('button', { name: 'Next' }).click();
    await eventually(async () => (await host.page.locator('[data-bullet]').count()) === 2, 'the bullets without the hook');
    expect(await host.page.locator('[data-bullet]').evaluateAll((n) => n.map((e) => e.getAttribute('data-bullet')))).toEqual([
      'onboarding.bulletDesktopShortcuts',
      'onboarding.bulletClipboard',
    ]);
    const intro = await host.page.locator('ul').innerText();
    expect(intro).not.toMatch(/Alt shortcuts|Ctrl\+Shift|wrong keyboard layout/);
    // Nothing there can start a recording: dictation is not offered.
    expect(await host.page.locator('[data-role="voice-enabled"]').count()).toBe(0);
    expect(await host.page.locator('[data-view="onboarding"]').innerText()).not.toMatch(/dictation/i);
  });

  it('in both looks and the four languages, both steps fit the window', async () => {
    // One page, switched the way a user switches it: the picks in the wizard.
    const host = await openWizard(wizardScript({ value: 'en' }));
    await eventually(async () => (await selectedLanguage(host)) === 'en', 'English chosen');
    for (const theme of ['light', 'dark'] as const) {
      await host.page.locator('.vn-theme-btn').nth(THEME_BUTTON[theme]).click();
      for (const language of ['en', 'ru', 'de', 'es'] as const) {
        await host.page.locator(`[data-language="${language}"]`).click();
        await eventually(async () => (await welcome(host)) === TITLES[language], `the texts in ${language}`);
        for (const step of [0, 1]) {
          if (step === 1) await host.page.locator('[data-action="next"]').click();
          await host.page.waitForTimeout(200); // colour transitions
          // Nothing of the card is cut off or needs scrolling in the 480 × 520 window.
          const fits = await host.page.evaluate(() => {
            const card = document.querySelector('.vn-onboarding-card')!.getBoundingClientRect();
            const body = document.querySelector('.vn-onboarding-card > div')!;
            return card.top >= 0 && card.bottom <= innerHeight && card.left >= 0 && card.right <= innerWidth && body.scrollHeight <= body.clientHeight;
          });
          expect(fits, `${theme} ${language} step ${step}`).toBe(true);
          // The card is the window: no band of the page's background frames it.
          const frame = await host.page.evaluate(() => {
            const card = document.querySelector('.vn-onboarding-card')!.getBoundingClientRect();
            return [card.left, card.top, innerWidth - card.right, innerHeight - card.bottom].map(Math.round);
          });
          expect(frame, `${theme} ${language} step ${step}`).toEqual([0, 0, 0, 0]);
          expect(await root(host, 'data-theme')).toBe(theme);
          const png = await host.page.screenshot();
          writeFileSync(join(shots, `onboarding-step${step}-${theme}-${language}.png`), png);
          expect(png.length).toBeGreaterThan(4000);
        }
        await host.page.locator('[data-action="back"]').click();
      }
    }
    expect(host.pageErrors).toEqual([]);
    // Sixteen screenshots: room for a busy machine.
  }, 120_000);
});
