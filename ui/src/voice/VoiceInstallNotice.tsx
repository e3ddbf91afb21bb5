import { useEffect, useState } from 'preact/hooks';
import { CircleCheck, Clock3, ShieldCheck } from 'lucide';
import { Icon, icon } from '../components/Icon';
import { micIcon } from '../components/icons';
import { invokeCommand } from '../runtime/bridge';
import { useI18n } from '../runtime/i18n';
import { useKeyboardHookAvailable } from '../runtime/keyboardHook';
import { fillPlaceholders } from '../runtime/texts';
import { DEFAULT_VOICE_HOTKEY, voiceHotkeyText } from '../runtime/shortcutTexts';

const circleCheckIcon = icon('circle-check', CircleCheck);
const clockIcon = icon('clock-3', Clock3);
const shieldIcon = icon('shield-check', ShieldCheck);

/** Shown once a download finished: how to dictate now. */
export function VoiceInstallNotice() {
  const { t } = useI18n();
  const [hotkey, setHotkey] = useState(DEFAULT_VOICE_HOTKEY);
  // The dictation chord is the keyboard hook's: where there is none, the
  // notice tells that instead of a chord.
  const chordServed = useKeyboardHookAvailable();

  useEffect(() => {
    let mounted = true;
    invokeCommand('get_app_config').then(
      (config) => mounted && setHotkey(voiceHotkeyText(config)),
      () => undefined,
    );
    return () => {
      mounted = false;
    };
  }, []);

  const howTo = chordServed ? fillPlaceholders(t('voice.installNoticeHowTo'), { hotkey }) : t('notice.voiceNoHook');
  const close = () => {
    invokeCommand('hide_app_window', { label: 'voice_install_notice' }).catch(() => undefined);
  };

  return (
    <div class="vn-page vn-voice-install-page window-drag-region" data-view="voice_install_notice">
      <main class={chordServed ? 'vn-voice-install-card' : 'vn-voice-install-card vn-voice-install-card--brief'} role="dialog" aria-modal="true" aria-labelledby="voice-install-title">
        <div class="vn-voice-install-header">
          <span class="vn-voice-install-icon" aria-hidden="true">
            <Icon icon={circleCheckIcon} size={26} />
          </span>
          <div class="vn-voice-install-copy">
            <span class="vn-voice-install-chip">{t('voice.title')}</span>
            <h1 id="voice-install-title" class="vn-voice-install-title vn-text">
              {t(chordServed ? 'voice.installNoticeTitle' : 'voice.readyJustDownloadedTitle')}
            </h1>
            <p class="vn-voice-install-lead">{howTo}</p>
          </div>
        </div>
        {/* Without the chord nothing starts a recording, so there is no step
            to take and nothing to tell of one: the lead says why, once. */}
        {chordServed ? (
          <ul class="vn-voice-install-list" aria-label={t('voice.installNoticeTitle')}>
            <li>
              <Icon icon={micIcon} size={18} />
              <span>{howTo}</span>
            </li>
            <li>
              <Icon icon={clockIcon} size={18} />
              <span>{t('voice.installNoticePause')}</span>
            </li>
            <li>
              <Icon icon={shieldIcon} size={18} />
              <span>{t('voice.installNoticePrivacy')}</span>
            </li>
          </ul>
        ) : null}
        <footer class="vn-voice-install-footer">
          <button type="button" class="vn-btn-primary vn-voice-install-button" onClick={close}>
            {t('voice.installNoticeClose')}
          </button>
        </footer>
      </main>
    </div>
  );
}
