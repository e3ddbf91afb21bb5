// Hotkey fields bound to the settings record: one per hotkey slot.
import type { HotkeySpec } from '../runtime/hotkeys';
import { useI18n } from '../runtime/i18n';
import { HotkeyRecorder } from './HotkeyRecorder';
import { SLOT_LABEL_KEYS, clashingSlot, hotkeyPatch, slotAllowsWin, storedHotkey, type SlotId } from './hotkeySlots';
import { generalSettings } from './record';
import { refusalOfRecorded, shortcutTroubleKey, stateOf, useShortcutStates } from './shortcutStates';
import { useSettings } from './settingsStore';

export interface SlotFieldProps {
  slot: SlotId;
  disabled?: boolean;
  compact?: boolean;
  modifiersOnly?: boolean;
  hint?: string;
  emptyLabel?: string;
}

/** A recorder showing a slot's stored hotkey and saving a new one by the slot's rule. */
export function SlotHotkeyField({ slot, ...options }: SlotFieldProps) {
  const { t } = useI18n();
  const { record, latest, saveGeneral } = useSettings();
  const value = storedHotkey(generalSettings(record), slot);
  // Both read the newest copy: a clash or a save never works on a stale record.
  const conflictCheck = (candidate: HotkeySpec) => {
    const clash = clashingSlot(generalSettings(latest()), slot, candidate);
    return clash === null ? null : t(SLOT_LABEL_KEYS[clash]);
  };
  const onChange = (next: HotkeySpec) => saveGeneral(hotkeyPatch(generalSettings(latest()), slot, next));
  // A chord the back end could not register does nothing: the field says so.
  const trouble = shortcutTroubleKey(stateOf(useShortcutStates(), slot, value));
  return (
    <HotkeyRecorder
      name={slot}
      value={value}
      onChange={onChange}
      allowWin={slotAllowsWin(slot)}
      conflictCheck={conflictCheck}
      notice={trouble === null ? undefined : t(trouble)}
      refusalCheck={(candidate) => refusalOfRecorded(slot, candidate)}
      {...options}
    />
  );
}

export function HotkeyRow({ label, description, ...field }: SlotFieldProps & { label: string; description: string }) {
  return (
    <div class="vn-hotkey-row">
      <div class="vn-hotkey-row__meta">
        <div class="vn-hotkey-row__label">{label}</div>
        <div class="vn-hotkey-row__desc">{description}</div>
      </div>
      <SlotHotkeyField compact {...field} />
    </div>
  );
}
