// The building blocks every settings tab is made of.
import type { ComponentChildren } from 'preact';
import { Icon, type IconDef } from '../components/Icon';
import { stopPointerPropagation } from '../runtime/drag';
import { generalSettings } from './record';
import { useSettings } from './settingsStore';

export const controlShield = {
  'data-no-window-drag': '',
  onPointerDownCapture: stopPointerPropagation,
} as const;

export function SettingsSection({ icon, title, children }: { icon: IconDef; title: string; children?: ComponentChildren }) {
  return (
    <section class="flex flex-col gap-3">
      <header class="flex items-center gap-2">
        <span class="vn-section-icon">
          <Icon icon={icon} size={16} />
        </span>
        <h2 class="vn-section-title">{title}</h2>
      </header>
      {children}
    </section>
  );
}

export interface SwitchProps {
  checked: boolean;
  onChange?: () => void;
  disabled?: boolean;
  label?: string;
}

export function Switch({ checked, onChange, disabled = false, label }: SwitchProps) {
  return (
    <button
      type="button"
      role="switch"
      aria-checked={checked}
      aria-label={label}
      disabled={disabled}
      class={`vn-switch${checked ? ' vn-switch--on' : ''}`}
      onClick={disabled ? undefined : onChange}
      {...controlShield}
    >
      <span class="vn-switch-knob" />
    </button>
  );
}

export interface SwitchRowProps {
  label: string;
  description?: string;
  checked: boolean;
  onChange: () => void;
  accent?: boolean;
  disabled?: boolean;
  settingKey?: string;
}

export function SwitchRow({ label, description, checked, onChange, accent = false, disabled = false, settingKey }: SwitchRowProps) {
  return (
    <div
      class={`vn-row${accent ? ' vn-row--accent' : ''}${disabled ? ' opacity-60' : ''}`}
      data-setting={settingKey}
    >
      <div class="min-w-0 flex-1">
        <div class="vn-label">{label}</div>
        {description ? <div class="vn-label-desc">{description}</div> : null}
      </div>
      <Switch checked={checked} onChange={onChange} disabled={disabled} label={label} />
    </div>
  );
}

/**
 * A switch row bound to a boolean `general` key, flipped with the toggle rule.
 * `unservedReason`: why this system cannot serve the feature; the row then
 * shows it off and locked with the reason, and the stored choice is left as
 * it is for a system that serves it.
 */
export function SettingSwitch({ unservedReason, ...props }: { settingKey: string; label: string; description?: string; accent?: boolean; disabled?: boolean; unservedReason?: string }) {
  const { record, toggle } = useSettings();
  // Locked off, a row keeps no highlight: the accent look reads as "on".
  if (unservedReason !== undefined) {
    return <SwitchRow {...props} accent={false} description={unservedReason} checked={false} disabled onChange={() => undefined} />;
  }
  const checked = generalSettings(record)[props.settingKey] === true;
  return <SwitchRow {...props} checked={checked} onChange={() => toggle(props.settingKey)} />;
}

export function InfoTile({ label, value }: { label: string; value: string }) {
  return (
    <div class="vn-panel vn-panel-pad">
      <div class="vn-label-desc">{label}</div>
      <div class="vn-label break-words">{value}</div>
    </div>
  );
}
