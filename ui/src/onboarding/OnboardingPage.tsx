import { useEffect, useRef, useState } from 'preact/hooks';
import { Check, ChevronLeft, ChevronRight, Languages, Sparkles } from 'lucide';
import { Icon, icon } from '../components/Icon';
import { ThemeSwitch } from '../components/ThemeSwitch';
import { invokeCommand } from '../runtime/bridge';
import { desktopSystem } from '../runtime/desktopSystem';
import { DRAG_REGION_ATTRIBUTE } from '../runtime/drag';
import { useI18n } from '../runtime/i18n';
import { useKeyboardHookAvailable } from '../runtime/keyboardHook';
import type { Locale } from '../runtime/locale';
import { applyTheme } from '../runtime/theme';
import {
  NO_CHOICE,
  ONBOARDING_LANGUAGES,
  chosenLanguage,
  completionArguments,
  languageToRestore,
  systemLanguageOf,
  withSystemAnswer,
  withUserPick,
  type LanguageChoice,
} from './languageChoice';
import { holdPageTheme } from './pageThemeHold';

const sparklesIcon = icon('sparkles', Sparkles);
const languagesIcon = icon('languages', Languages);
const checkIcon = icon('check', Check);
const chevronLeftIcon = icon('chevron-left', ChevronLeft);
const chevronRightIcon = icon('chevron-right', ChevronRight);

const BULLETS = ['onboarding.bulletAutoswitch', 'onboarding.bulletHotkeys', 'onboarding.bulletClipboard', 'onboarding.bulletVoice'];
// Without the keyboard hook, layout switching, the Alt remaps and the dictation chord are not served.
const BULLETS_WITHOUT_HOOK = ['onboarding.bulletDesktopShortcuts', 'onboarding.bulletClipboard'];
const dragRegion = { [DRAG_REGION_ATTRIBUTE]: '' };
// The system language is the desktop's: it is marked with that desktop's name.
const SYSTEM_NAMES = { windows: 'Windows', linux: 'Linux' } as const;

/** The first-run wizard: language, what the program does, voice input and the look. */
export function OnboardingPage() {
  const { t, locale, setLocale } = useI18n();
  const [step, setStep] = useState<0 | 1>(0);
  const [choice, setChoice] = useState<LanguageChoice>(NO_CHOICE);
  const [systemLanguage, setSystemLanguage] = useState<Locale>('en');
  const [theme, setTheme] = useState('system');
  const [voiceEnabled, setVoiceEnabled] = useState(true);
  const hookServed = useKeyboardHookAvailable();
  const bullets = hookServed ? BULLETS : BULLETS_WITHOUT_HOOK;
  const [finishing, setFinishing] = useState(false);
  // Set at once on a press, so a second press before the re-render sends nothing.
  const finishingNow = useRef(false);
  // Once Finish has stored the choices, the page follows the stored settings again.
  const [stored, setStored] = useState(false);
  const themeNow = useRef(theme);
  themeNow.current = theme;

  useEffect(() => {
    let mounted = true;
    invokeCommand<string>('get_system_ui_language').then(
      (tag) => {
        if (!mounted) return;
        const system = systemLanguageOf(tag);
        setSystemLanguage(system);
        setChoice((current) => withSystemAnswer(current, system));
      },
      (error: unknown) => console.warn('reading the system language failed', error),
    );
    return () => {
      mounted = false;
    };
  }, []);

  useEffect(() => (stored ? undefined : holdPageTheme(() => themeNow.current)), [stored]);
  useEffect(() => {
    if (stored) return;
    const restore = languageToRestore(choice, locale);
    if (restore) setLocale(restore);
  }, [choice, locale, stored, setLocale]);

  const chosen = chosenLanguage(choice, locale);

  const pickLanguage = (language: Locale) => {
    setChoice((current) => withUserPick(current, language));
    setLocale(language);
  };

  const pickTheme = (value: string) => {
    themeNow.current = value;
    setTheme(value);
    applyTheme(value);
  };

  const finish = () => {
    if (finishingNow.current) return;
    finishingNow.current = true;
    setFinishing(true);
    invokeCommand('complete_onboarding', completionArguments({ language: chosen, theme, voiceEnabled }))
      .then(
        () => setStored(true),
        (error: unknown) => console.error('finishing the onboarding failed', error),
      )
      .finally(() => {
        finishingNow.current = false;
        setFinishing(false);
      });
  };

  return (
    <div class="vn-page flex" data-view="onboarding" data-step={step}>
      <div class="vn-onboarding-card flex flex-col">
        <header class="window-drag-region flex items-center gap-3 border-b px-5 py-4 vn-border" {...dragRegion}>
          <span class="vn-icon-badge" style={{ width: '36px', height: '36px' }}>
            <Icon icon={sparklesIcon} size={18} />
          </span>
          <div class="min-w-0 flex-1">
            <div class="vn-label text-sm" data-role="welcome">
              {t('onboarding.welcome')}
            </div>
            <div class="vn-label-desc">Velutrin</div>
          </div>
          <ThemeSwitch theme={theme} onChange={pickTheme} compact />
        </header>

        <div class="flex min-h-0 flex-1 flex-col gap-4 overflow-y-auto px-5 py-4">
          <div class="grid grid-cols-2 gap-2" data-role="progress">
            {[0, 1].map((index) => (
              <span
                key={index}
                class="h-1 rounded-full"
                data-reached={step >= index ? 'true' : 'false'}
                style={{ background: step >= index ? 'var(--app-accent)' : 'var(--app-border)' }}
              />
            ))}
          </div>
          {step === 0 ? (
            <section class="flex flex-col gap-3">
              <div>
                <h2 class="vn-text flex items-center gap-2 text-base font-semibold">
                  <Icon icon={languagesIcon} size={18} class="vn-section-icon" />
                  {t('onboarding.stepLanguage')}
                </h2>
                <p class="vn-label-desc text-xs">{t('onboarding.stepLanguageHint')}</p>
              </div>
              <div class="grid grid-cols-2 gap-2" role="radiogroup" aria-label={t('onboarding.stepLanguage')}>
                {ONBOARDING_LANGUAGES.map((language) => {
                  const selected = language === chosen;
                  return (
                    <button
                      key={language}
                      type="button"
                      role="radio"
                      aria-checked={selected}
                      data-language={language}
                      class={selected ? 'vn-onboarding-option vn-onboarding-option--selected flex flex-col justify-center text-left' : 'vn-onboarding-option flex flex-col justify-center text-left'}
                      style={{ minHeight: '64px' }}
                      onClick={() => pickLanguage(language)}
                    >
                      <span class="vn-text block text-sm font-semibold">{t(`languages.${language}`)}</span>
                      {language === systemLanguage ? (
                        <span class="vn-muted mt-1 block text-[10px] font-semibold tracking-wider" style={{ fontVariant: 'small-caps' }} data-role="system-language">
                          {SYSTEM_NAMES[desktopSystem()]}
                        </span>
                      ) : null}
                    </button>
                  );
                })}
              </div>
            </section>
          ) : (
            <section class="flex flex-col gap-3">
              <h2 class="vn-text text-base font-semibold">{t('onboarding.stepIntro')}</h2>
              <ul class="flex flex-col gap-2">
                {bullets.map((key) => (
                  <li key={key} data-bullet={key} class="vn-text flex items-start gap-2 text-sm">
                    <Icon icon={checkIcon} size={16} class="vn-section-icon mt-0.5 shrink-0" />
                    <span>{t(key)}</span>
                  </li>
                ))}
              </ul>
              {/* Without the hook nothing starts a recording: dictation is not
                  offered, and the stored switch keeps the program's default. */}
              {hookServed ? (
                <label class="vn-panel-muted vn-panel-pad flex cursor-pointer items-start gap-3">
                  <input
                    type="checkbox"
                    class="mt-0.5 h-4 w-4 shrink-0"
                    style={{ accentColor: 'var(--app-accent)' }}
                    checked={voiceEnabled}
                    data-role="voice-enabled"
                    onChange={(event) => setVoiceEnabled((event.currentTarget as HTMLInputElement).checked)}
                  />
                  <span class="min-w-0">
                    <span class="vn-label block">{t('onboarding.voiceEnable')}</span>
                    <span class="vn-label-desc block">{t('onboarding.voiceEnableHint')}</span>
                  </span>
                </label>
              ) : null}
            </section>
          )}
        </div>

        <footer class="flex items-center justify-between gap-3 border-t px-5 py-3 vn-border">
          {step === 1 ? (
            <button type="button" class="vn-btn-ghost px-3 py-2 text-sm" data-action="back" onClick={() => setStep(0)}>
              <Icon icon={chevronLeftIcon} size={16} />
              {t('common.back')}
            </button>
          ) : (
            <span />
          )}
          {step === 0 ? (
            <button type="button" class="vn-btn-primary px-4 py-2 text-sm" data-action="next" onClick={() => setStep(1)}>
              {t('common.next')}
              <Icon icon={chevronRightIcon} size={16} />
            </button>
          ) : (
            <button type="button" class="vn-btn-primary px-4 py-2 text-sm" data-action="finish" disabled={finishing} onClick={finish}>
              {finishing ? '…' : t('common.finish')}
            </button>
          )}
        </footer>
      </div>
    </div>
  );
}
