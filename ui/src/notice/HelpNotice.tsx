import { useEffect, useState } from 'preact/hooks';
import { MessageSquareText } from 'lucide';
import { Icon, icon } from '../components/Icon';
import { micIcon } from '../components/icons';
import { invokeCommand } from '../runtime/bridge';
import { useEscapeHides } from '../runtime/escapeHides';
import { useI18n } from '../runtime/i18n';
import { correctionHotkeyServedIn, hooksAvailableIn, useHookStatusSays } from '../runtime/keyboardHook';
import { fillPlaceholders } from '../runtime/texts';
import { correctionHotkeyText, DEFAULT_CORRECTION_HOTKEY, DEFAULT_VOICE_HOTKEY, voiceHotkeyText } from '../runtime/shortcutTexts';

const messageIcon = icon('message-square-text', MessageSquareText);

export type HelpKind = 'voice' | 'correction';

export function helpKindOf(label: string): HelpKind {
  return label === 'text_correction_help' ? 'correction' : 'voice';
}

/** The tray's help notice: what a shortcut does, with the user's own shortcut. */
export function HelpNotice({ kind }: { kind: HelpKind }) {
  const { t } = useI18n();
  const voice = kind === 'voice';
  const [hotkey, setHotkey] = useState(voice ? DEFAULT_VOICE_HOTKEY : DEFAULT_CORRECTION_HOTKEY);
  // The dictation chord is the keyboard hook's; the correction chord is the
  // desktop's only as Alt with one key. The back end tells which is served:
  // a chord nothing serves is not promised.
  const chordServed = useHookStatusSays(voice ? hooksAvailableIn : correctionHotkeyServedIn);

  useEffect(() => {
    let mounted = true;
    invokeCommand('get_app_config').then(
      (config) => {
        if (mounted) setHotkey(voice ? voiceHotkeyText(config) : correctionHotkeyText(config));
      },
      () => undefined,
    );
    return () => {
      mounted = false;
    };
  }, [voice]);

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
            {chordServed
              ? fillPlaceholders(t(voice ? 'notice.voiceHint' : 'notice.correctionHint'), { hotkey })
              : t(voice ? 'notice.voiceNoHook' : 'notice.correctionNoHook')}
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
