// A settings record as a first run has it (the program's defaults), for the
// settings page tests against the stand-in host.
import { defaultScript, StandInHost, useBrowserAndPages, type Answer, type Script } from './standInHost';

const rule = (id: string, sourceModifier: string, sourceKey: string, targetModifier: string, targetKey: string, description: string) => ({
  id,
  enabled: true,
  device: sourceModifier === 'Mouse' ? 'mouse' : 'keyboard',
  source_modifier: sourceModifier,
  source_key: sourceKey,
  target_modifier: targetModifier,
  target_key: targetKey,
  description,
});

export const DEFAULT_GENERAL: Record<string, unknown> = {
  clipboard_utm_cleanup: true,
  clipboard_trim_query: false,
  block_touchpad: false,
  launch_on_windows_startup_enabled: true,
  start_in_tray_enabled: true,
  show_settings_on_startup_enabled: false,
  ai_hotkeys_enabled: true,
  alt_y_hotkey_vk: 89,
  alt_y_hotkey_ctrl: false,
  alt_y_hotkey_alt: true,
  alt_y_hotkey_shift: false,
  alt_n_hotkey_vk: 78,
  alt_n_hotkey_ctrl: false,
  alt_n_hotkey_alt: true,
  alt_n_hotkey_shift: false,
  remap_hotkeys_enabled: true,
  mac_hotkeys_enabled: true,
  system_hotkeys_enabled: true,
  mouse_side_buttons_enabled: true,
  horizontal_wheel_enabled: true,
  clipboard_history_hotkeys_enabled: true,
  clipboard_history_hotkey_ctrl: false,
  clipboard_history_hotkey_alt: false,
  clipboard_history_hotkey_shift: false,
  clipboard_history_hotkey_win: true,
  clipboard_history_hotkey_vk: 67,
  clipboard_history_hotkey_scan_code: 0,
  chrome_hotkeys_enabled: true,
  force_capslock_off_enabled: true,
  auto_layout_switch_enabled: true,
  accidental_shift_correction_enabled: true,
  auto_layout_switch_skip_terminals_enabled: true,
  clipboard_history_enabled: true,
  modifier_watchdog_enabled: true,
  disable_windows_accessibility_shortcuts_enabled: true,
  voice_enabled: true,
  voice_hotkey_ctrl_enabled: true,
  voice_hotkey_alt_enabled: false,
  voice_hotkey_shift_enabled: true,
  voice_hotkey_vk: 0,
  voice_hotkey_scan_code: 0,
  voice_dictation_sounds_enabled: true,
  voice_restore_clipboard: true,
  voice_live_mode_enabled: false,
  api_token: '',
  ui_language: 'en',
  theme: 'light',
  screenshots_enabled: true,
  screenshot_copy_to_clipboard: true,
  screenshot_save_enabled: true,
  screenshot_save_folder: '',
  screenshot_hotkey_enabled: true,
  screenshot_hotkey_ctrl: false,
  screenshot_hotkey_alt: false,
  screenshot_hotkey_shift: false,
  screenshot_hotkey_vk: 44,
  screenshot_hotkey_scan_code: 0,
  zhe_to_colon_enabled: true,
  key_replacements: [
    rule('keyboard_alt_c_ctrl_c', 'Alt', 'C', 'Ctrl', 'C', 'Copy selected text'),
    rule('keyboard_alt_v_ctrl_v', 'Alt', 'V', 'Ctrl', 'V', 'Paste clipboard'),
    rule('mouse_x1_ctrl_w', 'Mouse', 'X1', 'Ctrl', 'W', 'Mouse back side button closes tab'),
    rule('mouse_hwheel_left_alt_left', 'Mouse', 'HWheelLeft', 'Alt', 'Left', 'Horizontal wheel left navigates back'),
  ],
  text_replacements: [],
};

export function settingsOf(general: Record<string, unknown> = {}) {
  return {
    actions: { language_index: 0, editor_action_index: 0 },
    general: { ...DEFAULT_GENERAL, ...general },
  };
}

export const HEALTHY_HOOKS = {
  keyboard_installed: true,
  mouse_installed: true,
  keyboard_last_event_ms_ago: 200,
  mouse_last_event_ms_ago: 12_000,
  keyboard_event_count: 12_345,
  mouse_event_count: 678,
  keyboard_healthy: true,
  mouse_healthy: true,
  user_idle_ms: 42_000,
  message: 'Both hooks are receiving events',
  last_slow_callback: null,
};

/**
 * Whether Windows reads `folder` from no current drive or folder: a drive
 * with its root, a network share by name (either separator), or the long
 * forms "\\?\C:\" and "\\?\UNC\server\share" (likewise after "\\.\", where
 * "/" separates too). A server without its share, or a device, is not one.
 */
function isFullWindowsPath(folder: string): boolean {
  const drive = (text: string, slashToo: boolean) => (slashToo ? /^[A-Za-z]:[\\/]/ : /^[A-Za-z]:\\/).test(text);
  const share = (text: string, slashToo: boolean) => (slashToo ? /^[^\\/]+[\\/][^\\/]+([\\/]|$)/ : /^[^\\]+\\[^\\]+(\\|$)/).test(text);
  if (drive(folder, true)) return true;
  const device = /^[\\/][\\/]([?.])[\\/]/.exec(folder);
  if (device) {
    const literal = device[1] === '?';
    if (literal && !folder.startsWith('\\\\?\\')) return false;
    const rest = folder.slice(4);
    const unc = literal ? /^UNC\\/i : /^UNC[\\/]/i;
    return drive(rest, !literal) || (unc.test(rest) && share(rest.slice(4), !literal));
  }
  return /^[\\/][\\/]/.test(folder) && share(folder.slice(2), true);
}

/**
 * The screenshot-folder check as the back end answers it on each system:
 * Save's rule there (a full path, or one in the home folder written as in a
 * shell, with no "..") and the default folder as the example. Its answers
 * are held to the back end's own table of cases.
 */
export function screenshotFolderCheck(system: 'linux' | 'windows'): (args: Record<string, unknown>) => Answer {
  const example = system === 'linux' ? '/home/me/Pictures/Velutrin' : 'C:\\Users\\me\\Pictures\\Velutrin';
  return (args) => {
    const folder = pastedFolderText(String(args.folder ?? ''));
    const separator = system === 'linux' ? /\// : /[\\/]/;
    const steps = folder.split(separator);
    const inHome = folder === '~' || (folder.startsWith('~') && separator.test(folder.charAt(1)));
    const full = system === 'linux' ? folder.startsWith('/') : isFullWindowsPath(folder);
    const root = /^([A-Za-z]:[\\/]|[\\/][\\/][?.][\\/](UNC[\\/][^\\/]+[\\/][^\\/]+|[A-Za-z]:)[\\/]?|[\\/][\\/][^\\/]+[\\/][^\\/]+[\\/]?|~)/i.exec(folder)?.[0] ?? '';
    const names = folder.slice(root.length).split(separator);
    const badName = system === 'windows' ? names.find((step) => windowsNameProblem(step) !== null) : undefined;
    let reason: string | null = null;
    if (system === 'windows' && /^[A-Za-z]:$/.test(folder)) reason = 'drive_only';
    else if (folder !== '' && !inHome && !full) reason = 'not_full';
    else if (steps.includes('..')) reason = 'parent_step';
    else if (badName !== undefined) reason = windowsNameProblem(badName);
    const part = reason === 'drive_only' ? folder : badName !== undefined && reason !== 'not_full' ? badName : '';
    return { value: reason === null ? { usable: true, example, folder } : { usable: false, example, folder, reason, part } };
  };
}

/** A pasted folder as the back end reads it: direction marks gone, one pair of quotes taken off. */
function pastedFolderText(typed: string): string {
  const text = typed.replace(/[\u200E\u200F\u202A-\u202E\u2066-\u2069\u061C\uFEFF]/g, '').trim();
  const quote = text.charAt(0);
  if (text.length >= 2 && (quote === '"' || quote === "'") && text.endsWith(quote) && !text.slice(1, -1).includes(quote)) return text.slice(1, -1).trim();
  return text;
}

function windowsNameProblem(step: string): string | null {
  if (/^(con|prn|aux|nul|com[1-9]|lpt[1-9]) *(\.|$)/i.test(step)) return 'reserved_name';
  return /[<>:"|?*\u0000-\u001F]/.test(step) ? 'invalid_character' : null;
}

/** Every read of the settings page answered as a first run would be. */
export function settingsScript(general: Record<string, unknown> = {}): Script {
  return {
    ...defaultScript(),
    get_app_config: { value: settingsOf(general) },
    get_user_dictionaries: { value: { en: ['velutrin'], ru: ['привет'] } },
    get_hook_status: { value: HEALTHY_HOOKS },
    get_build_number: { value: 344 },
    get_served_system_settings: { value: { touchpad_block: true, accessibility_shortcut_policy: true } },
    take_pending_settings_tab: { value: null },
    get_autoswitch_diagnostics: { value: { debug_log_enabled: false } },
    cancel_voice_recording: { value: null },
    get_correction_status: { value: { code: 'idle', revision: 0, updated_at_ms: 0 } },
    get_voice_status: {
      value: { model_installed: true, partial_download_present: false, model_loaded: true, model_loading: false, recording: false, transcribing: false, voice_enabled: true, downloading: false, error: null },
    },
    probe_parakeet_model_download_progress: { value: null },
    begin_hotkey_capture: { value: null },
    begin_modifier_hotkey_capture: { value: null },
    cancel_hotkey_capture: { value: null },
    get_hotkey_capture_preview: { value: null },
    take_hotkey_capture_result: { value: null },
    check_keyboard_assistance: {
      value: { keyboard_ready: true, capture_active: false, voice_active: false, replacement_active: false, ai_enabled: true, watchdog_enabled: true },
    },
    reinstall_hooks: { value: null },
    start_region_capture: { value: null },
    check_screenshot_folder: screenshotFolderCheck('linux'),
    get_velutrin_account_profile: { value: { login: 'anna', email: 'anna@example.org', plan_name: 'Pro', monthly_tokens_remaining: 900, monthly_token_limit: 1000, monthly_tokens_used: 100, monthly_period_start: '2026-12-01' } },
  };
}

/**
 * A browser for a settings suite: opens the settings page against the
 * stand-in host, recording dialogs (confirmations are accepted when the test
 * says so) and optionally with page time standing still.
 */
export function useSettingsBrowser() {
  const shared = useBrowserAndPages();

  /**
   * `locale`: the system's language and formats, as the web view reports them.
   * `userAgent`: the web view's own, which names the desktop it runs on
   * (Chromium's here says Linux, as the Linux build's web view does).
   */
  async function openSettings(
    script: Script,
    options: { clock?: boolean; dark?: boolean; viewport?: { width: number; height: number }; locale?: string; userAgent?: string } = {},
  ) {
    const context = await shared.newContext({
      viewport: options.viewport ?? { width: 900, height: 640 },
      colorScheme: options.dark ? 'dark' : 'light',
      reducedMotion: 'reduce',
      locale: options.locale,
      userAgent: options.userAgent,
    });
    const host = await StandInHost.open(context, shared.url(), 'settings', script);
    host.page.on('dialog', (dialog) => {
      host.dialogs.push(`${dialog.type()}: ${dialog.message()}`);
      void (dialog.type() === 'confirm' && host.acceptConfirm ? dialog.accept() : dialog.dismiss());
    });
    if (options.clock) {
      await host.page.clock.install({ time: new Date('2026-01-05T10:00:00Z') });
      await host.page.clock.pauseAt(new Date('2026-01-05T10:00:01Z'));
    }
    await host.load();
    if (options.clock) await host.page.clock.runFor(20);
    await host.page.locator('[data-view="settings"]').waitFor();
    return host;
  }

  return { openSettings, close: (host: StandInHost) => host.page.context().close() };
}
