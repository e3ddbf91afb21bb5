import { MessageSquareText } from 'lucide';
import { Icon, icon } from '../components/Icon';
import { micIcon } from '../components/icons';
import { invokeCommand } from '../runtime/bridge';
import { useEscapeHides } from '../runtime/escapeHides';
import { useI18n } from '../runtime/i18n';
import { correctionHotkeyServedIn, hooksAvailableIn, useHookStatus, useLiveRead } from '../runtime/keyboardHook';
import { fillPlaceholders } from '../runtime/texts';
import { correctionHotkeyOf, correctionHotkeyText, DEFAULT_CORRECTION_HOTKEY, DEFAULT_VOICE_HOTKEY, voiceHotkeyText } from '../runtime/shortcutTexts';
import { shortcutStatesIn, stateOf } from '../runtime/servedShortcuts';
import { SHORTCUT_STATES } from 'virtual:desktop-shortcuts';

const messageIcon = icon('message-square-text', MessageSquareText);

export type HelpKind = 'voice' | 'correction';

export function helpKindOf(label: string): HelpKind {
  return label === 'text_correction_help' ? 'correction' : 'voice';
}

const SETTINGS_EVENTS = ['app-config-changed'] as const;

/**
 * Why the correction chord does nothing, in Health's own words, or null when
 * it works. The served-shortcuts record judges the chord the settings hold;
 * before it has (an older back end, a chord saved a moment ago) the hook
 * status's single answer stands.
 */
function correctionTrouble(status: unknown, config: unknown, hotkey: string, t: (key: string) => string): string | null {
  const state = config === undefined ? undefined : stateOf(shortcutStatesIn(status), 'alt_n', correctionHotkeyOf(config));
  const shortcut = t('settings.hotkey.slots.altN');
  if (state === SHORTCUT_STATES.works) return null;
  if (state === SHORTCUT_STATES.taken) return fillPlaceholders(t('settings.health.shortcutTaken'), { shortcut, chord: hotkey });
  if (state === SHORTCUT_STATES.unsupported) return fillPlaceholders(t('settings.health.shortcutUnsupported'), { shortcut, chord: hotkey });
  if (state === SHORTCUT_STATES.off) return t('notice.correctionOff');
  return correctionHotkeyServedIn(status) ? null : t('notice.correctionNoHook');
}

/** The tray's help notice: what a shortcut does, with the user's own shortcut. */
export function HelpNotice({ kind }: { kind: HelpKind }) {
  const { t } = useI18n();
  const voice = kind === 'voice';
  // The window is hidden and shown again, never reloaded: the chord and
  // whether it works are read again whenever either may have changed.
  const config = useLiveRead('get_app_config', SETTINGS_EVENTS);
  const status = useHookStatus();
  const hotkey =
    config === undefined ? (voice ? DEFAULT_VOICE_HOTKEY : DEFAULT_CORRECTION_HOTKEY) : voice ? voiceHotkeyText(config) : correctionHotkeyText(config);
  // The dictation chord is the keyboard hook's. The correction chord is
  // judged as the tray and Health judge it: a chord nothing serves is not
  // promised, and the reason is the one Health gives.
  const trouble = voice ? (hooksAvailableIn(status) ? null : t('notice.voiceNoHook')) : correctionTrouble(status, config, hotkey, t);
  const chordServed = trouble === null;

  const label = voice ? 'voice_help' : 'text_correction_help';
  const close = () => {
    invokeCommand('hide_app_window', { label }).catch(() => undefined);
  };
  useEscapeHides(label);

  return (
    <div class="vn-notice-page window-drag-region" data-view={voice ? 'voice_help' : 'text_correction_help'}>
      <main class="vn-notice-card" role="dialog" aria-modal="true" aria-labelledby="tray-help-title">
        <div class="vn-notice-icon" aria-hidden="true">
          <Icon icon={voice ? micIcon : messageIcon} size={20} />
        </div>
        <div class="vn-notice-copy">
          <span class="vn-notice-kicker">{t('notice.kicker')}</span>
          <h1 id="tray-help-title" class="vn-notice-title vn-text">
            {t(voice ? 'notice.voiceTitle' : 'notice.correctionTitle')}
          </h1>
          <p class="vn-notice-body">
            {chordServed || voice
              ? fillPlaceholders(t(voice ? 'notice.voiceBody' : 'notice.correctionBody'), { hotkey })
              : t('notice.correctionBodyNoHook')}
          </p>
          {chordServed ? (
            <div class="vn-notice-hotkey-row">
              <span class="vn-notice-hotkey-label">{t('notice.hotkeyLabel')}</span>
              <kbd class="vn-kbd">{hotkey}</kbd>
            </div>
          ) : null}
          <p class="vn-notice-hint" data-role="hint">
            {trouble ?? fillPlaceholders(t(voice ? 'notice.voiceHint' : 'notice.correctionHint'), { hotkey })}
          </p>
        </div>
        <footer class="vn-notice-footer">
          <button type="button" class="vn-btn-primary vn-notice-button" onClick={close}>
            {t('notice.close')}
          </button>
        </footer>
      </main>
    </div>
  );
}
