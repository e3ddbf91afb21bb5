// Every settings tab as a user sees it, in both themes and the four
// languages: screenshots for a person to look at (in UI_SCREENSHOT_DIR/settings),
// with checks that fail on what a user would call broken.
import { mkdirSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { beforeAll, describe, expect, it } from 'vitest';
import { cutMenus } from './cutTexts';
import { eventually } from './standInHost';
import { settingsOf, settingsScript, useSettingsBrowser } from './settingsStandIn';

const shots = join(process.env.UI_SCREENSHOT_DIR ?? join(tmpdir(), 'velutrin-ui-screenshots'), 'settings');
const { openSettings } = useSettingsBrowser();

beforeAll(() => {
  mkdirSync(shots, { recursive: true });
});

const TABS = ['account', 'general', 'voice', 'keyboard', 'replacements', 'text-replacements', 'dictionaries', 'mouse', 'clipboard', 'screenshots', 'health', 'tests', 'updates'];

// A record with some of everything, so each tab shows its rows filled.
const general = {
  api_token: 'token',
  text_replacements: [
    { id: 'a', enabled: true, source: 'teh', target: 'the', description: 'teh → the' },
    { id: 'b', enabled: false, source: 'brb', target: 'be right back', description: 'Chat' },
  ],
  screenshot_hotkey_ctrl: true,
  screenshot_hotkey_shift: true,
  screenshot_hotkey_vk: 83,
  screenshot_hotkey_scan_code: 31,
};

describe.each(['light', 'dark'] as const)('settings in the %s theme', (theme) => {
  it.each(['en', 'ru', 'de', 'es'] as const)('every tab in %s', async (language) => {
    const host = await openSettings(
      {
        ...settingsScript(),
        get_app_config: { value: settingsOf({ ...general, theme, ui_language: language }) },
        get_autoswitch_diagnostics: {
          value: { enabled: true, hook_auto_layout_enabled: true, word_buffer: 'ghb', foreground_lang: 'en', foreground_title: 'Notepad', foreground_process: 'notepad.exe', debug_log_enabled: true, live_trace_path: 'C:\\Velutrin\\autoswitch-live-trace.log' },
        },
        set_autoswitch_live_trace: { value: null },
        get_autoswitch_live_trace_since: { value: { lines: ['[type] g', '[type] h', '[commit] ghbdtn → привет'], next_after: 3 } },
        get_autoswitch_error_log_tail: { value: '' },
        get_hook_status: { value: { keyboard_installed: true, mouse_installed: true, keyboard_last_event_ms_ago: 200, mouse_last_event_ms_ago: 12_000, keyboard_event_count: 12_345, mouse_event_count: 678, keyboard_healthy: true, mouse_healthy: true, user_idle_ms: 42_000, message: 'OK', last_slow_callback: null } },
      },
      { dark: theme === 'dark', viewport: { width: 940, height: 700 } },
    );
    await eventually(async () => (await host.page.evaluate(() => document.documentElement.dataset.theme)) === theme, theme);
    await host.page.locator('[data-tab="tests"]').waitFor();
    // Shots show where a change ends, not a frame of its transition.
    await host.page.addStyleTag({ content: '*, *::before, *::after { transition: none !important; }' });
    for (const tab of TABS) {
      await host.page.locator(`[data-tab="${tab}"]`).click();
      await eventually(async () => (await host.page.locator('[data-view="settings"]').getAttribute('data-tab-shown')) === tab, tab);
      if (tab === 'health') await host.page.locator('[data-advanced] summary').click();
      await host.page.waitForTimeout(150);
      const look = await host.page.evaluate(() => {
        const content = document.querySelector<HTMLElement>('[data-settings-content]')!;
        // Texts that run out of their box without an ellipsis of their own.
        const clipped = [...document.querySelectorAll<HTMLElement>('.vn-label, .vn-label-desc, .vn-section-title, .vn-tab-btn span, button span, .vn-hotkey-row__label')]
          .filter((el) => getComputedStyle(el).textOverflow !== 'ellipsis' && el.scrollWidth > el.clientWidth + 1 && el.clientWidth > 0)
          .map((el) => el.textContent);
        return {
          sidewaysScroll: content.scrollWidth > content.clientWidth + 1,
          pageScroll: document.documentElement.scrollWidth > document.documentElement.clientWidth + 1,
          clipped,
          contentChildren: content.firstElementChild?.childElementCount ?? 0,
        };
      });
      const cutMenuEntries = await cutMenus(host.page, '[data-settings-content] select');
      writeFileSync(join(shots, `${tab}-${theme}-${language}.png`), await host.page.screenshot());
      expect({ tab, ...look, cutMenuEntries, contentChildren: look.contentChildren > 0 }).toEqual({
        tab,
        sidewaysScroll: false,
        pageScroll: false,
        clipped: [],
        cutMenuEntries: [],
        contentChildren: true,
      });
    }
    expect(host.pageErrors).toEqual([]);
  });
});
