// The tabs made only of switches bound to settings keys.
import type { IconDef } from '../components/Icon';
import { desktopSystem, type DesktopSystem } from '../runtime/desktopSystem';
import { useI18n } from '../runtime/i18n';
import { systemSettingServedIn, useServedSystemSettings, type ServedSystemSetting } from '../runtime/servedSystemSettings';
import { SettingSwitch, SettingsSection } from './blocks';
import { clipboardIcon, cpuIcon, mousePointerIcon, shieldIcon } from './icons';

interface SwitchEntry {
  key: string;
  text: string;
  descText: string;
  accent?: boolean;
  // Served only where this hook sees the user's input.
  needsHook?: 'keyboard' | 'mouse';
  // Served only where the program changes this setting of the system itself.
  needsSystem?: ServedSystemSetting;
  // The description where a desktop has its own way of serving the row.
  descOn?: Partial<Record<DesktopSystem, string>>;
}

interface SwitchSection {
  icon: IconDef;
  title: string;
  rows: readonly SwitchEntry[];
}

const row = (key: string, text: string, accent = false, descText = `${text}Desc`): SwitchEntry => ({ key, text, descText, accent });
const hooked = (entry: SwitchEntry, hook: 'keyboard' | 'mouse' = 'keyboard'): SwitchEntry => ({ ...entry, needsHook: hook });
const onSystem = (entry: SwitchEntry, setting: ServedSystemSetting): SwitchEntry => ({ ...entry, needsSystem: setting });
// Why a row is off where the hooks do not see the user's input.
const UNSERVED_REASON = { keyboard: 'settings.needsKeyboardHook', mouse: 'settings.needsMouseHook' } as const;
// Why a row is off where the program cannot change that setting of the system.
const UNSERVED_SYSTEM_REASON = {
  touchpad_block: 'settings.needsWindowsDevices',
  accessibility_shortcut_policy: 'settings.needsWindowsAccessibility',
} as const;

const GENERAL: readonly SwitchSection[] = [
  {
    icon: cpuIcon,
    title: 'settings.startup',
    rows: [
      // Linux starts programs at sign-in from an autostart entry, not Windows startup.
      { ...row('launch_on_windows_startup_enabled', 'settings.launchOnStartup', true), descOn: { linux: 'settings.launchOnStartupDescLinux' } },
      row('start_in_tray_enabled', 'settings.startInTray', true),
      row('show_settings_on_startup_enabled', 'settings.showSettingsOnStartup'),
    ],
  },
  {
    icon: shieldIcon,
    title: 'settings.coreProtection',
    rows: [
      hooked(row('modifier_watchdog_enabled', 'settings.watchdog')),
      onSystem(row('disable_windows_accessibility_shortcuts_enabled', 'settings.accessibility', true), 'accessibility_shortcut_policy'),
      hooked(row('force_capslock_off_enabled', 'settings.capslock')),
      hooked(row('auto_layout_switch_enabled', 'settings.autoswitch')),
      hooked(row('accidental_shift_correction_enabled', 'settings.accidentalShiftCorrection')),
      hooked(row('auto_layout_switch_skip_terminals_enabled', 'settings.autoswitchTerminals')),
    ],
  },
];

const CLIPBOARD: readonly SwitchSection[] = [
  {
    icon: clipboardIcon,
    title: 'settings.memoryManagement',
    rows: [
      row('clipboard_history_hotkeys_enabled', 'settings.clipboardHotkeys'),
      row('clipboard_history_enabled', 'settings.clipboardHistory'),
      row('clipboard_utm_cleanup', 'settings.utmCleanup'),
      row('clipboard_trim_query', 'settings.trimQuery'),
    ],
  },
];

const MOUSE: readonly SwitchSection[] = [
  {
    icon: mousePointerIcon,
    title: 'settings.inputDevices',
    rows: [
      onSystem(row('block_touchpad', 'settings.blockTouchpad', true, 'settings.blockTouchpadAdmin'), 'touchpad_block'),
      hooked(row('mouse_side_buttons_enabled', 'settings.mouseSide'), 'mouse'),
      hooked(row('horizontal_wheel_enabled', 'settings.horizontalWheel'), 'mouse'),
    ],
  },
];

/**
 * `hookServed`: whether the hooks see the user's input here; rows that need
 * them, or a system setting the program cannot change here, say why they are off.
 */
function SwitchSections({ sections, hookServed }: { sections: readonly SwitchSection[]; hookServed: boolean }) {
  const { t } = useI18n();
  const system = desktopSystem();
  const served = useServedSystemSettings();
  const unservedReason = (entry: SwitchEntry): string | undefined => {
    if (entry.needsHook && !hookServed) return t(UNSERVED_REASON[entry.needsHook]);
    if (entry.needsSystem && !systemSettingServedIn(served, entry.needsSystem)) return t(UNSERVED_SYSTEM_REASON[entry.needsSystem]);
    return undefined;
  };
  return (
    <>
      {sections.map((section) => (
        <SettingsSection key={section.title} icon={section.icon} title={t(section.title)}>
          {section.rows.map((entry) => (
            <SettingSwitch
              key={entry.key}
              settingKey={entry.key}
              label={t(entry.text)}
              description={t(entry.descOn?.[system] ?? entry.descText)}
              accent={entry.accent}
              unservedReason={unservedReason(entry)}
            />
          ))}
        </SettingsSection>
      ))}
    </>
  );
}

export const GeneralTab = ({ hookServed }: { hookServed: boolean }) => <SwitchSections sections={GENERAL} hookServed={hookServed} />;
export const ClipboardTab = () => <SwitchSections sections={CLIPBOARD} hookServed />;
export const MouseTab = ({ hookServed }: { hookServed: boolean }) => <SwitchSections sections={MOUSE} hookServed={hookServed} />;
