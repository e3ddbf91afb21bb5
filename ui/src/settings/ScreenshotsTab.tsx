// The screenshots tab: capture switches, the capture hotkey and the save folder.
import { useEffect, useState } from 'preact/hooks';
import { Icon } from '../components/Icon';
import { invokeCommand } from '../runtime/bridge';
import { useI18n } from '../runtime/i18n';
import { fillPlaceholders } from '../runtime/texts';
import { SettingSwitch, SettingsSection, controlShield } from './blocks';
import { SlotHotkeyField } from './HotkeyFields';
import { cameraIcon } from './icons';
import { checkScreenshotFolder, folderRefusalKey, type FolderCheck } from './screenshotFolder';
import { countOf, flagOf, generalSettings, textOf } from './record';
import { useSettings } from './settingsStore';

function ScreenshotHotkeyPanel() {
  const { t } = useI18n();
  const { record, saveGeneral } = useSettings();
  const general = generalSettings(record);
  const usable = flagOf(general, 'screenshot_hotkey_enabled') && flagOf(general, 'screenshots_enabled');
  return (
    <div class="vn-panel vn-panel-pad flex flex-col gap-3" data-screenshot-hotkey>
      <SettingSwitch
        settingKey="screenshot_hotkey_enabled"
        label={t('settings.screenshots.hotkeyEnabled')}
        description={t('settings.screenshots.hotkeyEnabledDesc')}
        accent
      />
      <div>
        <div class="vn-label">{t('settings.screenshots.hotkey')}</div>
        <div class="vn-label-desc">{t('settings.screenshots.hotkeyDesc')}</div>
      </div>
      <SlotHotkeyField
        slot="screenshot"
        disabled={!usable}
        emptyLabel={t('settings.screenshots.hotkeyNotSet')}
        hint={t('settings.hotkey.comboHint')}
      />
      {countOf(general, 'screenshot_hotkey_scan_code') > 0 ? (
        <button
          type="button"
          class="self-start text-xs text-[var(--app-accent)] underline"
          onClick={() => saveGeneral({ screenshot_hotkey_scan_code: 0 })}
          data-action="vk-only"
          {...controlShield}
        >
          {t('settings.screenshots.hotkeyUseVkOnly')}
        </button>
      ) : null}
    </div>
  );
}

/**
 * The folder is saved when the field loses the focus, not on every keystroke.
 * What is typed is held apart from the record until then, so a re-read of the
 * record meanwhile does not wipe it. Whether Save could write into it is the
 * back end's to say, by the rule of the system it runs on.
 */
function SaveFolderPanel() {
  const { t } = useI18n();
  const { record, latest, save } = useSettings();
  const stored = textOf(generalSettings(record), 'screenshot_save_folder');
  const [typed, setTyped] = useState<string | null>(null);
  // Why the typed folder was refused, kept as the back end's answer so the
  // words follow a language change.
  const [refused, setRefused] = useState<FolderCheck | null>(null);
  const [example, setExample] = useState('');
  useEffect(() => {
    let shown = true;
    void checkScreenshotFolder('').then((check) => {
      if (shown && check) setExample(check.example);
    });
    return () => {
      shown = false;
    };
  }, []);
  const commit = async () => {
    if (typed === null || !latest()) return;
    const asked = typed;
    const check = await checkScreenshotFolder(asked);
    if (check) setExample(check.example);
    // A folder Save cannot write into is not stored: every Save into it
    // would fail. What was typed stays in the field, with the reason under it.
    if (check && !check.usable) {
      setRefused(check);
      return;
    }
    const current = latest();
    if (!current) return;
    setRefused(null);
    // Stored as the back end read it: a path pasted with quotes is kept without them.
    const folder = check?.folder ?? asked;
    save({ ...current, general: { ...generalSettings(current), screenshot_save_folder: folder } });
    setTyped((now) => (now === asked ? null : now));
  };
  return (
    <div class="vn-panel vn-panel-pad flex flex-col gap-2">
      <label class="vn-label" for="screenshot-folder">
        {t('settings.screenshots.folder')}
      </label>
      <div class="vn-label-desc">{t('settings.screenshots.folderDesc')}</div>
      <input
        id="screenshot-folder"
        class="vn-input px-3 py-1.5 text-xs"
        value={typed ?? stored}
        placeholder={example === '' ? '' : fillPlaceholders(t('settings.screenshots.folderPlaceholder'), { example })}
        onInput={(event) => setTyped((event.currentTarget as HTMLInputElement).value)}
        onBlur={() => void commit()}
        aria-invalid={refused !== null}
        aria-describedby={refused ? 'screenshot-folder-refused' : undefined}
        {...controlShield}
      />
      {refused ? (
        <div
          id="screenshot-folder-refused"
          class="text-xs text-[var(--app-danger)] [overflow-wrap:anywhere]"
          role="alert"
          data-folder-refused={refused.reason ?? 'not_full'}
        >
          {fillPlaceholders(t(folderRefusalKey(refused.reason)), { example, part: refused.part ?? '' })}
        </div>
      ) : null}
    </div>
  );
}

export function ScreenshotsTab() {
  const { t } = useI18n();
  const { record } = useSettings();
  const enabled = flagOf(generalSettings(record), 'screenshots_enabled');
  return (
    <SettingsSection icon={cameraIcon} title={t('settings.screenshots.title')}>
      <SettingSwitch settingKey="screenshots_enabled" label={t('settings.screenshots.enabled')} description={t('settings.screenshots.enabledDesc')} accent />
      <ScreenshotHotkeyPanel />
      <SettingSwitch settingKey="screenshot_copy_to_clipboard" label={t('settings.screenshots.copy')} description={t('settings.screenshots.copyDesc')} />
      <SettingSwitch settingKey="screenshot_save_enabled" label={t('settings.screenshots.save')} description={t('settings.screenshots.saveDesc')} />
      <SaveFolderPanel />
      <div class="flex justify-end">
        <button
          type="button"
          class="vn-btn-secondary"
          disabled={!enabled}
          onClick={() => invokeCommand('start_region_capture').catch(() => undefined)}
          data-action="capture"
          {...controlShield}
        >
          <Icon icon={cameraIcon} size={14} />
          <span>{t('settings.screenshots.tryCapture')}</span>
        </button>
      </div>
    </SettingsSection>
  );
}
