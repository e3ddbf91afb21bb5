// The keyboard tab: AI hotkeys with the last correction's status, remap
// switches and the clipboard-history hotkey.
import { useEffect, useState } from 'preact/hooks';
import { invokeCommand, listenEvent, subscription } from '../runtime/bridge';
import { formatDateTimeIn } from '../runtime/format';
import { CLIPBOARD_NOT_KEPT } from '../editor/editorRules';
import { useI18n } from '../runtime/i18n';
import { SettingSwitch, SettingsSection } from './blocks';
import { HotkeyRow } from './HotkeyFields';
import { SLOT_LABEL_KEYS, storedHotkey } from './hotkeySlots';
import { formatHotkey } from '../runtime/hotkeys';
import { fillPlaceholders } from '../runtime/texts';
import { keyboardIcon } from './icons';
import { flagOf, generalSettings } from './record';
import { useSettings } from './settingsStore';
import { useKeyboardHookAvailable } from '../runtime/keyboardHook';

export interface CorrectionStatus {
  code?: string;
  revision?: number;
  updated_at_ms?: number;
}

const revisionOf = (status: CorrectionStatus | null) =>
  status && typeof status.revision === 'number' && Number.isFinite(status.revision) ? status.revision : -Infinity;

/** Keeps the newest status: an older revision arriving late never replaces a newer one. */
export function newerStatus(kept: CorrectionStatus | null, arrived: CorrectionStatus): CorrectionStatus {
  return kept !== null && revisionOf(kept) > revisionOf(arrived) ? kept : arrived;
}

/**
 * The status line's text key: a capture that stopped because the user's
 * clipboard could not be kept says so rather than ask for a new selection.
 */
export function statusLineKey(code: string, lastError: string | null): string {
  if (code === '') return 'assistance.idle';
  if (code === 'capture_failed' && lastError?.includes(CLIPBOARD_NOT_KEPT)) return 'assistance.clipboard_not_kept';
  return `assistance.${code}`;
}

export function CorrectionStatusPanel() {
  const { t, locale } = useI18n();
  const [status, setStatus] = useState<CorrectionStatus | null>(null);
  const [unavailable, setUnavailable] = useState(false);
  const [lastError, setLastError] = useState<string | null>(null);

  useEffect(
    () =>
      subscription(
        listenEvent('hotkey-alt-n-error', ({ payload }) => setLastError(typeof payload === 'string' ? payload : null)),
      ),
    [],
  );

  useEffect(() => {
    let alive = true;
    let unlisten: (() => void) | undefined;
    const take = (value: unknown) => {
      if (!alive || value === null || typeof value !== 'object') return;
      setUnavailable(false);
      setStatus((kept) => newerStatus(kept, value as CorrectionStatus));
    };
    const fail = () => {
      if (alive) setUnavailable(true);
    };
    listenEvent('correction-status', ({ payload }) => take(payload)).then(
      (stop) => {
        if (!alive) {
          stop();
          return;
        }
        unlisten = stop;
        invokeCommand('get_correction_status').then(take, fail);
      },
      fail,
    );
    return () => {
      alive = false;
      unlisten?.();
    };
  }, []);

  const code = typeof status?.code === 'string' ? status.code : '';
  const line = unavailable ? t('assistance.statusUnavailable') : t(statusLineKey(status ? code : '', lastError));
  const at = typeof status?.updated_at_ms === 'number' && status.updated_at_ms > 0 ? new Date(status.updated_at_ms) : null;
  return (
    <section class="vn-panel vn-panel-pad flex flex-col gap-1" aria-labelledby="correction-status-title" data-correction-status>
      <h3 id="correction-status-title" class="vn-label">
        {t('assistance.title')}
      </h3>
      <p class="vn-text text-xs" aria-live="polite" aria-atomic="true" data-status-line>
        {line}
      </p>
      {at ? (
        <time class="vn-label-desc" dateTime={at.toISOString()}>
          {formatDateTimeIn(locale, at)}
        </time>
      ) : null}
      <p class="vn-label-desc">{t('assistance.localOnly')}</p>
    </section>
  );
}

/** `hookServed`: whether the keyboard hook sees the user's keys here; the remap switches rest on it. */
export function KeyboardTab({ hookServed }: { hookServed: boolean }) {
  const { t } = useI18n();
  const unservedReason = hookServed ? undefined : t('settings.needsKeyboardHook');
  const { record } = useSettings();
  const general = generalSettings(record);
  // Without the keyboard hook only the desktop registers the AI chords, and it
  // takes Alt with one key alone: the hint promises no other chord.
  const aiHint = t(useKeyboardHookAvailable() ? 'settings.hotkey.comboHint' : 'settings.hotkey.altOnlyHint');
  // The switch names the chords the user has, not the ones a first run has.
  const chordOf = (slot: 'alt_y' | 'alt_n') => formatHotkey(storedHotkey(general, slot), t('settings.hotkey.empty'));
  const aiSwitchText = fillPlaceholders(t('settings.aiHotkeysDesc'), { editor: chordOf('alt_y'), correction: chordOf('alt_n') });
  return (
    <SettingsSection icon={keyboardIcon} title={t('settings.keyBindings')}>
      <SettingSwitch settingKey="ai_hotkeys_enabled" label={t('settings.aiHotkeys')} description={aiSwitchText} accent />
      <HotkeyRow slot="alt_y" label={t(SLOT_LABEL_KEYS.alt_y)} description={t('settings.altYDesc')} hint={aiHint} />
      <HotkeyRow slot="alt_n" label={t(SLOT_LABEL_KEYS.alt_n)} description={t('settings.altNDesc')} hint={aiHint} />
      <CorrectionStatusPanel />
      <SettingSwitch settingKey="remap_hotkeys_enabled" label={t('settings.hookRemaps')} description={t('settings.hookRemapsDesc')} unservedReason={unservedReason} />
      <SettingSwitch settingKey="system_hotkeys_enabled" label={t('settings.systemHotkeys')} description={t('settings.systemHotkeysDesc')} />
      <HotkeyRow
        slot="clipboard_history"
        label={t('settings.clipboardHistoryHotkey')}
        description={t('settings.clipboardHistoryHotkeyDesc')}
        hint={t('settings.hotkey.comboHint')}
        disabled={!flagOf(general, 'clipboard_history_hotkeys_enabled')}
      />
      <SettingSwitch settingKey="mac_hotkeys_enabled" label={t('settings.macHotkeys')} description={t('settings.macHotkeysDesc')} unservedReason={unservedReason} />
      <SettingSwitch settingKey="chrome_hotkeys_enabled" label={t('settings.chromeHotkeys')} description={t('settings.chromeHotkeysDesc')} unservedReason={unservedReason} />
    </SettingsSection>
  );
}
