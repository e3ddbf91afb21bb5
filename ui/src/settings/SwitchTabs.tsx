// The tabs made only of switches bound to settings keys.
import type { IconDef } from '../components/Icon';
import { useI18n } from '../runtime/i18n';
import { SettingSwitch, SettingsSection } from './blocks';
import { clipboardIcon, cpuIcon, mousePointerIcon, shieldIcon } from './icons';

interface SwitchEntry {
  key: string;
  text: string;
  descText: string;
  accent?: boolean;
}

interface SwitchSection {
  icon: IconDef;
  title: string;
  rows: readonly SwitchEntry[];
}

const row = (key: string, text: string, accent = false, descText = `${text}Desc`): SwitchEntry => ({ key, text, descText, accent });

const GENERAL: readonly SwitchSection[] = [
  {
    icon: cpuIcon,
    title: 'settings.startup',
    rows: [
      row('launch_on_windows_startup_enabled', 'settings.launchOnStartup', true),
      row('start_in_tray_enabled', 'settings.startInTray', true),
      row('show_settings_on_startup_enabled', 'settings.showSettingsOnStartup'),
    ],
  },
  {
    icon: shieldIcon,
    title: 'settings.coreProtection',
    rows: [
      row('modifier_watchdog_enabled', 'settings.watchdog'),
      row('disable_windows_accessibility_shortcuts_enabled', 'settings.accessibility', true),
      row('force_capslock_off_enabled', 'settings.capslock'),
      row('auto_layout_switch_enabled', 'settings.autoswitch'),
      row('accidental_shift_correction_enabled', 'settings.accidentalShiftCorrection'),
      row('auto_layout_switch_skip_terminals_enabled', 'settings.autoswitchTerminals'),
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
      row('block_touchpad', 'settings.blockTouchpad', true, 'settings.blockTouchpadAdmin'),
      row('mouse_side_buttons_enabled', 'settings.mouseSide'),
      row('horizontal_wheel_enabled', 'settings.horizontalWheel'),
    ],
  },
];

function SwitchSections({ sections }: { sections: readonly SwitchSection[] }) {
  const { t } = useI18n();
  return (
    <>
      {sections.map((section) => (
        <SettingsSection key={section.title} icon={section.icon} title={t(section.title)}>
          {section.rows.map((entry) => (
            <SettingSwitch
              key={entry.key}
              settingKey={entry.key}
              label={t(entry.text)}
              description={t(entry.descText)}
              accent={entry.accent}
            />
          ))}
        </SettingsSection>
      ))}
    </>
  );
}

export const GeneralTab = () => <SwitchSections sections={GENERAL} />;
export const ClipboardTab = () => <SwitchSections sections={CLIPBOARD} />;
export const MouseTab = () => <SwitchSections sections={MOUSE} />;
