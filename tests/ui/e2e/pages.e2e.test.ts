import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { defaultScript, eventually, screenshotFolder, StandInHost, useBrowserAndPages, type Script } from './standInHost';

const shared = useBrowserAndPages();

async function openPage(label: string, script: Script = defaultScript(), options: { clock?: boolean; dark?: boolean; entry?: string } = {}) {
  const context = await shared.newContext({ colorScheme: options.dark ? 'dark' : 'light', viewport: { width: 640, height: 420 } });
  const host = await StandInHost.open(context, shared.url(), label, script, options.entry);
  if (options.clock) {
    // Page time stands still from the start; tests move it with runFor.
    await host.page.clock.install({ time: new Date('2026-01-05T10:00:00Z') });
    await host.page.clock.pauseAt(new Date('2026-01-05T10:00:01Z'));
  }
  await host.load();
  // Effects run after the first animation frame; with page time standing
  // still, let one frame pass.
  if (options.clock) await host.page.clock.runFor(20);
  return host;
}

const rootAttribute = (host: StandInHost, name: string) => host.page.evaluate((n) => document.documentElement.getAttribute(n), name);

describe('page root and routing', () => {
  it.each([
    ['main', 'editor'],
    ['editor', 'editor'],
    ['foo', 'editor'],
    ['settings', 'settings'],
    ['history', 'history'],
    ['onboarding', 'onboarding'],
    ['screenshot_editor', 'screenshot_editor'],
    ['voice_prompt', 'voice_prompt'],
  ])('label %s shows the %s view', async (label, view) => {
    const host = await openPage(label);
    await host.page.locator(`[data-view="${view}"]`).waitFor();
    expect(host.pageErrors).toEqual([]);
  });

  it('takes the label from the host, not from the address', async () => {
    const host = await openPage('settings', defaultScript(), { entry: '/index.html?label=history#history' });
    await host.page.locator('[data-view="settings"]').waitFor();
  });

  it('renders nothing in launcher_bridge and calls only the root reads', async () => {
    const host = await openPage('launcher_bridge', defaultScript(), { clock: true });
    await eventually(() => host.callsOf('get_app_config').length === 2, 'the two settings reads');
    await host.page.clock.runFor(1000);
    expect(await host.page.evaluate(() => document.getElementById('app')!.childElementCount)).toBe(0);
    expect(host.names()).toEqual(['get_app_config', 'get_app_config']);
  });
});

describe('capture indicator', () => {
  const status = (s: Record<string, boolean>) => ({ value: { recording: false, starting: false, transcribing: false, ...s } });
  const orbClass = (host: StandInHost) => host.page.locator('.vn-capture-orb').getAttribute('class');

  it.each([
    [{ starting: true, recording: true }, 'vn-capture-orb vn-capture-orb--starting'],
    [{ transcribing: true, recording: true }, 'vn-capture-orb vn-capture-orb--transcribing'],
    [{ recording: true }, 'vn-capture-orb'],
    [{}, 'vn-capture-orb'],
  ])('status %j draws %s', async (flags, classes) => {
    const host = await openPage('capture_indicator', { ...defaultScript(), get_voice_status: status(flags) });
    await eventually(async () => (await orbClass(host)) === classes, `orb classes ${classes}`);
    const layers = await host.page.locator('.vn-capture-orb > *').evaluateAll((nodes) => nodes.map((n) => n.className));
    expect(layers).toEqual(['vn-capture-orb__halo', 'vn-capture-orb__sheen', 'vn-capture-orb__core']);
    expect(await host.page.locator('.vn-capture-orb__core > .vn-capture-orb__spinner').count()).toBe(1);
    expect(await host.page.locator('.vn-capture-orb').getAttribute('aria-hidden')).toBe('true');
  });

  it('polls every 100 ms and queries once more for each event, whatever its payload', async () => {
    const host = await openPage('capture_indicator', defaultScript(), { clock: true });
    await eventually(() => host.callsOf('get_voice_status').length === 1, 'the query at mount');
    await host.page.clock.runFor(300);
    await eventually(() => host.callsOf('get_voice_status').length === 4, 'three polls');
    await host.emit('voice-capture-indicator-state', { unexpected: ['payload'] });
    await eventually(() => host.callsOf('get_voice_status').length === 5, 'one query for the event');
    await host.emit('voice-capture-indicator-state', 'recording');
    await eventually(() => host.callsOf('get_voice_status').length === 6, 'one query for the second event');
    await new Promise((resolve) => setTimeout(resolve, 100));
    expect(host.callsOf('get_voice_status').length).toBe(6);
  });

  it('asks for a transparent shadowless window and keeps going when that is refused', async () => {
    const host = await openPage('capture_indicator');
    await eventually(() => host.callsOf('window.set_background_color').length === 1, 'the background request');
    expect(host.callsOf('window.set_shadow')[0].args).toEqual({ shadow: false });
    expect(host.callsOf('window.set_background_color')[0].args).toEqual({ color: '#00000000' });
    await host.page.locator('.vn-capture-orb').waitFor();
  });

  it('keeps its look when a query fails, and an older reply never overwrites a newer one', async () => {
    let mode: 'transcribing' | 'fail' | 'hold' = 'transcribing';
    const host = await openPage('capture_indicator', {
      ...defaultScript(),
      get_voice_status: () => (mode === 'fail' ? { error: 'worker gone' } : mode === 'hold' ? { hold: true } : status({ transcribing: true })),
    }, { clock: true });
    await eventually(async () => (await orbClass(host))?.includes('--transcribing') ?? false, 'transcribing');
    mode = 'fail';
    await host.page.clock.runFor(200);
    await eventually(() => host.callsOf('get_voice_status').length >= 3, 'failed polls');
    expect(await orbClass(host)).toContain('--transcribing');
    mode = 'hold';
    await host.page.clock.runFor(200);
    await eventually(() => host.heldIds().length === 2, 'two held polls');
    const [older, newer] = host.heldIds();
    await host.release(newer, status({ starting: true }));
    await eventually(async () => (await orbClass(host))?.includes('--starting') ?? false, 'starting');
    await host.release(older, status({ transcribing: true }));
    await new Promise((resolve) => setTimeout(resolve, 50));
    expect(await orbClass(host)).toContain('--starting');
  });

  it('stays transparent even against a competing background rule', async () => {
    const host = await openPage('capture_indicator');
    await host.page.locator('.vn-capture-orb').waitFor();
    await host.page.addStyleTag({ content: 'html, body, #app { background: rgb(255, 0, 0) !important; } body { margin: 20px; }' });
    const backgrounds = await host.page.evaluate(() =>
      [document.documentElement, document.body, document.getElementById('app')!].map((el) => {
        const style = getComputedStyle(el);
        return [el.classList.contains('capture-indicator-window') || el.id === 'app', style.backgroundColor, style.backgroundImage, style.margin];
      }),
    );
    expect(backgrounds).toEqual([
      [true, 'rgba(0, 0, 0, 0)', 'none', '0px'],
      [true, 'rgba(0, 0, 0, 0)', 'none', '0px'],
      [true, 'rgba(0, 0, 0, 0)', 'none', '0px'],
    ]);
  });
});

describe('start-up indicator', () => {
  it('signals readiness once, 40 ms after mount, with the starting orb', async () => {
    const host = await openPage('startup_indicator', defaultScript(), { clock: true });
    await host.page.locator('.vn-capture-orb.vn-capture-orb--starting').waitFor();
    // The view mounted within the first 20 ms; its timer is due 40 ms later.
    await host.page.clock.runFor(15);
    await new Promise((resolve) => setTimeout(resolve, 50));
    expect(host.callsOf('startup_ui_ready')).toHaveLength(0);
    await host.page.clock.runFor(25);
    await eventually(() => host.callsOf('startup_ui_ready').length === 1, 'startup_ui_ready');
    await host.page.clock.runFor(5000);
    expect(host.callsOf('startup_ui_ready')).toHaveLength(1);
    expect(host.names().filter((name) => !name.startsWith('window.') && name !== 'get_app_config')).toEqual(['startup_ui_ready']);
    expect(await host.page.evaluate(() => document.body.classList.contains('capture-indicator-window'))).toBe(true);
  });

  it('ignores a failing readiness call', async () => {
    const host = await openPage('startup_indicator', { ...defaultScript(), startup_ui_ready: { error: 'window missing' } }, { clock: true });
    await host.page.clock.runFor(40);
    await eventually(() => host.callsOf('startup_ui_ready').length === 1, 'startup_ui_ready');
    expect(host.pageErrors).toEqual([]);
    await host.page.locator('.vn-capture-orb--starting').waitFor();
  });
});

describe('theme following', () => {
  it('a "system" page follows the system dark mode without a restart', async () => {
    const host = await openPage('settings', defaultScript({ theme: 'system' }));
    await eventually(async () => (await rootAttribute(host, 'data-theme')) === 'light', 'light');
    expect(await rootAttribute(host, 'data-theme-preference')).toBe('system');
    await host.page.emulateMedia({ colorScheme: 'dark' });
    await eventually(async () => (await rootAttribute(host, 'data-theme')) === 'dark', 'dark');
    const bg = await host.page.evaluate(() => getComputedStyle(document.body).backgroundColor);
    expect(bg).toBe('rgb(2, 6, 23)');
  });

  it('a "light" page stays light when the system turns dark', async () => {
    const host = await openPage('settings', defaultScript({ theme: 'light' }));
    await eventually(async () => (await rootAttribute(host, 'data-theme-preference')) === 'light', 'light preference');
    const readsBefore = host.callsOf('get_app_config').length;
    await host.page.emulateMedia({ colorScheme: 'dark' });
    await eventually(() => host.callsOf('get_app_config').length > readsBefore, 'the re-read');
    await new Promise((resolve) => setTimeout(resolve, 50));
    expect(await rootAttribute(host, 'data-theme')).toBe('light');
  });

  it('applies "app-theme-changed", an empty payload meaning system', async () => {
    const host = await openPage('settings', defaultScript({ theme: 'light' }), { dark: true });
    await eventually(async () => (await rootAttribute(host, 'data-theme')) === 'light', 'light');
    await host.emit('app-theme-changed', 'dark');
    await eventually(async () => (await rootAttribute(host, 'data-theme')) === 'dark', 'dark');
    expect(await host.page.evaluate(() => document.documentElement.style.colorScheme)).toBe('dark');
    await host.emit('app-theme-changed', '');
    await eventually(async () => (await rootAttribute(host, 'data-theme-preference')) === 'system', 'system');
    expect(await rootAttribute(host, 'data-theme')).toBe('dark');
  });

  it('falls back to "system" when the settings cannot be read', async () => {
    const host = await openPage('history', { ...defaultScript(), get_app_config: { error: 'settings locked' } }, { dark: true });
    await eventually(async () => (await rootAttribute(host, 'data-theme')) === 'dark', 'dark from the system');
    expect(await host.page.locator('.vn-lang-select').inputValue()).toBe('en');
  });
});

describe('window title bar', () => {
  it('a language choice changes this page at once and writes the one preference back', async () => {
    const host = await openPage('history', defaultScript({ theme: 'dark' }));
    const select = host.page.locator('.vn-lang-select');
    await eventually(async () => (await select.inputValue()) === 'en', 'English');
    await select.selectOption('ru');
    await host.page.locator('button[aria-label="Закрыть"]').waitFor();
    await eventually(() => host.callsOf('set_app_config').length === 1, 'the write');
    const written = host.callsOf('set_app_config')[0].args.newConfig as { general: Record<string, unknown>; hotkeys: unknown };
    expect(written.general).toEqual({ ui_language: 'ru', theme: 'dark' });
    expect(written.hotkeys).toEqual({ voice: { ctrl: true, shift: true } });
    const options = await select.locator('option').allTextContents();
    expect(options).toEqual(['Английский', 'Русский', 'Немецкий', 'Испанский']);
  });

  it('follows "app-language-changed" from another window', async () => {
    const host = await openPage('history');
    await host.page.locator('button[aria-label="Close"]').waitFor();
    await host.emit('app-language-changed', 'de-DE');
    await host.page.locator('button[aria-label="Schließen"]').waitFor();
    await host.page.locator('button[aria-label="Minimieren"]').waitFor();
    expect(await host.page.locator('.vn-lang-select option').allTextContents()).toEqual(['English', 'Русский', 'Deutsch', 'Español']);
  });

  it('a theme choice applies at once and writes only the theme', async () => {
    const host = await openPage('history', defaultScript({ theme: 'light', ui_language: 'es' }));
    await host.page.locator('.vn-theme-btn[title="Oscuro"]').click();
    expect(await rootAttribute(host, 'data-theme')).toBe('dark');
    await eventually(() => host.callsOf('set_app_config').length === 1, 'the write');
    expect((host.callsOf('set_app_config')[0].args.newConfig as { general: unknown }).general).toEqual({ ui_language: 'es', theme: 'dark' });
    expect(await host.page.locator('.vn-theme-btn--active').getAttribute('aria-pressed')).toBe('true');
  });

  it('a failed preference write keeps the chosen value', async () => {
    const host = await openPage('settings', { ...defaultScript(), set_app_config: { error: 'disk full' } });
    await host.page.locator('.vn-lang-select').selectOption('es');
    await eventually(() => host.callsOf('set_app_config').length === 1, 'the write');
    await host.page.locator('button[aria-label="Cerrar"]').waitFor();
  });

  it.each([
    ['settings', [['window.hide', {}], ['hide_app_window', { label: 'settings' }]]],
    ['main', [['window.hide', {}], ['hide_app_window', { label: 'main' }]]],
  ])('closing %s hides it through the back end after the refused own hide', async (label, expected) => {
    const host = await openPage(label);
    await eventually(() => host.callsOf('get_app_config').length >= 3, 'the provider, theme and title bar reads');
    const before = host.calls.length;
    await host.page.locator('.vn-chrome-actions button[aria-label="Close"]').click();
    await eventually(() => host.callsOf('hide_app_window').length === 1, 'hide_app_window');
    // Pages with timers of their own (settings) keep reading meanwhile.
    const closing = host.calls.slice(before).filter((call) => call.name === 'window.hide' || call.name === 'hide_app_window');
    expect(closing.map((call) => [call.name, call.args])).toEqual(expected);
  });

  it('minimises the clipboard history through the back end', async () => {
    const host = await openPage('history');
    await host.page.locator('button[aria-label="Minimize"]').click();
    await eventually(() => host.callsOf('minimize_app_window').length === 1, 'minimize_app_window');
    expect(host.callsOf('minimize_app_window')[0].args).toEqual({ label: 'history' });
  });

  it('marks the bar and its title as drag regions and its controls as no-drag', async () => {
    const host = await openPage('history');
    const regions = await host.page.evaluate(() => {
      const style = (selector: string) => {
        const el = document.querySelector(selector)!;
        const s = getComputedStyle(el) as CSSStyleDeclaration & Record<string, string>;
        return s.getPropertyValue('app-region') || s.getPropertyValue('-webkit-app-region');
      };
      return [style('.vn-chrome'), style('.vn-chrome-title'), style('.vn-lang-select'), style('.vn-icon-btn'), style('.vn-theme-btn')];
    });
    expect(regions).toEqual(['drag', 'drag', 'no-drag', 'no-drag', 'no-drag']);
    expect(await host.page.locator('.vn-chrome[data-vn-drag-region]').count()).toBe(1);
  });
});

describe('moving a whole page', () => {
  it('only a primary press outside every control asks for a native move', async () => {
    const host = await openPage('main');
    await host.page.locator('[data-view="editor"]').waitFor();
    const empty = host.page.locator('.vn-empty-state');
    await empty.click({ button: 'right' });
    await empty.click({ button: 'middle' });
    await host.page.locator('.vn-lang-select').dispatchEvent('pointerdown', { button: 0 });
    await host.page.locator('.vn-theme-btn').first().click();
    await new Promise((resolve) => setTimeout(resolve, 50));
    expect(host.callsOf('window.start_dragging')).toHaveLength(0);
    await empty.click();
    await eventually(() => host.callsOf('window.start_dragging').length === 1, 'start_dragging');
  });

  it('a press on the scroll bar of a scrolling list does not move the window', async () => {
    const host = await openPage('history');
    await host.page.locator('[data-view="history"]').waitFor();
    // A scrolling list as the real page will have one.
    await host.page.evaluate(() => {
      const list = document.createElement('div');
      list.id = 'list';
      list.style.cssText = 'position:absolute; left:20px; top:80px; width:200px; height:120px; overflow-y:auto;';
      const content = document.createElement('div');
      content.style.height = '600px';
      content.textContent = 'rows';
      list.append(content);
      document.querySelector('[data-view="history"]')!.append(list);
    });
    const box = (await host.page.locator('#list').boundingBox())!;
    await host.page.mouse.move(box.x + box.width - 4, box.y + 40);
    await host.page.mouse.down();
    await host.page.mouse.up();
    await new Promise((resolve) => setTimeout(resolve, 50));
    expect(host.callsOf('window.start_dragging')).toHaveLength(0);
    await host.page.mouse.move(box.x + 40, box.y + 40);
    await host.page.mouse.down();
    await host.page.mouse.up();
    await eventually(() => host.callsOf('window.start_dragging').length === 1, 'start_dragging from the list body');
  });
});

describe('help notices without the keyboard hook', () => {
  it('the voice help names no dictation chord where the hooks do not see the user (Linux)', async () => {
    const host = await openPage('voice_help', { ...defaultScript(), get_hook_status: { value: { hooks_available: false } } }, { entry: '/notice.html' });
    const card = host.page.locator('[data-view="voice_help"]');
    await card.waitFor();
    await eventually(async () => (await card.innerText()).includes('not available on this system'), 'the hook is said to be missing');
    expect(await card.innerText()).not.toContain('Ctrl+Shift');
    expect(await card.locator('kbd').count()).toBe(0);
    await host.page.screenshot({ path: join(screenshotFolder(), 'voice-help-without-hook.png') });
  });

  it('the voice help names the chord where the hooks see the user', async () => {
    const host = await openPage('voice_help', { ...defaultScript(), get_hook_status: { value: { hooks_available: true } } }, { entry: '/notice.html' });
    const hint = host.page.locator('[data-view="voice_help"] [data-role="hint"]');
    await hint.waitFor();
    await eventually(() => host.callsOf('get_hook_status').length === 1, 'the hook status read');
    expect(await hint.innerText()).toBe('Start dictation from any app with Ctrl+Shift.');
  });
});

describe('notice and voice entries', () => {
  it.each([
    ['update_notice', '/notice.html'],
    ['voice_help', '/notice.html'],
    ['voice_install_notice', '/voice.html'],
  ])('%s replaces its boot placeholder and asks to be shown', async (label, entry) => {
    const host = await openPage(label, defaultScript(), { entry });
    await host.page.locator(`[data-view="${label}"]`).waitFor();
    expect(await host.page.locator('.notice-boot, .voice-boot').count()).toBe(0);
    await eventually(() => host.callsOf('window.show').length === 1, 'show');
  });
});
