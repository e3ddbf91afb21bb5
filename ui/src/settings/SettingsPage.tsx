// The settings window: title bar, a sidebar of tabs, the shown tab and a footer.
import { useEffect, useLayoutEffect, useMemo, useRef, useState } from 'preact/hooks';
import { Icon } from '../components/Icon';
import { WindowTitleBar } from '../components/WindowTitleBar';
import { invokeCommand, listenEvent, subscription } from '../runtime/bridge';
import { useI18n } from '../runtime/i18n';
import { hooksAvailableIn } from '../runtime/keyboardHook';
import { ShortcutStatesContext, shortcutStatesIn } from './shortcutStates';
import { normalizeLocale } from '../runtime/locale';
import { fillPlaceholders } from '../runtime/texts';
import { applyTheme, themePreferenceOf } from '../runtime/theme';
import { UpdatesPanel } from '../updates/UpdatesPanel';
import { AccountTab, useAccount } from './AccountTab';
import { controlShield } from './blocks';
import { DictionariesTab, useDictionaries } from './DictionariesTab';
import { GeneralTab, ClipboardTab, MouseTab } from './SwitchTabs';
import { HealthTab, HookHealthPill } from './HealthTab';
import type { HookStatus } from './healthText';
import { cpuIcon } from './icons';
import { KeyboardTab } from './KeyboardTab';
import { KeyReplacementsTab, useKeyDraft } from './KeyReplacementsTab';
import { generalSettings, type AppConfig } from './record';
import { ScreenshotsTab } from './ScreenshotsTab';
import { SettingsContext, useSettingsRecord } from './settingsStore';
import { RecorderScope } from './recorderScope';
import { OPENING_TAB, SETTINGS_TABS, TESTS_TAB, UPDATES_TAB, shownTab, type TabEntry, type TabId } from './tabs';
import type { SlotId } from './hotkeySlots';
import { TestsTab } from './TestsTab';
import { TextReplacementsTab, useTextDraft } from './TextReplacementsTab';
import { VoiceTab, useVoiceModel } from './VoiceTab';

const HOOK_STATUS_EVERY_MS = 3000;
const DIAGNOSTICS_EVERY_MS = 2000;

const isRecord = (value: unknown): value is AppConfig => value !== null && typeof value === 'object' && !Array.isArray(value);

const FIELD_MARK_MS = 4000;

/** Brings a field into view and marks it for a few seconds; gives back the undoing. */
function markField(field: HTMLElement): () => void {
  field.scrollIntoView({ block: 'center' });
  field.setAttribute('data-marked', 'true');
  const timer = window.setTimeout(() => field.removeAttribute('data-marked'), FIELD_MARK_MS);
  return () => window.clearTimeout(timer);
}

export function SettingsPage() {
  const { t, locale, setLocale } = useI18n();
  const store = useSettingsRecord(t);
  const [selected, setSelected] = useState<string>(OPENING_TAB);
  // The shortcut field Health sent the user to: scrolled into view and marked
  // once its tab is shown.
  const [fieldAsked, setFieldAsked] = useState<SlotId | null>(null);
  const [testsVisible, setTestsVisible] = useState(false);
  const [hookStatus, setHookStatus] = useState<HookStatus | null>(null);
  const [buildNumber, setBuildNumber] = useState<number | null>(null);
  const content = useRef<HTMLDivElement>(null);

  const account = useAccount(store, t);
  // The dictation chord is the keyboard hook's: the page's own hook reads tell whether it is served.
  const hookServed = hooksAvailableIn(hookStatus);
  const voice = useVoiceModel(store, t, hookServed);
  const shortcutStates = useMemo(() => shortcutStatesIn(hookStatus), [hookStatus]);
  const dictionaries = useDictionaries();
  const keyDraft = useKeyDraft();
  const textDraft = useTextDraft();

  const tab = shownTab(selected, testsVisible);
  useEffect(() => {
    if (tab !== selected) setSelected(tab);
  }, [tab, selected]);
  useEffect(() => {
    if (fieldAsked === null) return;
    const field = content.current?.querySelector<HTMLElement>(`[data-hotkey="${fieldAsked}"]`);
    if (!field) return;
    setFieldAsked(null);
    return markField(field.closest<HTMLElement>('.vn-hotkey-row, .vn-panel') ?? field);
  }, [fieldAsked, tab]);
  const openShortcutField = (to: TabId, slot: SlotId) => {
    setSelected(to);
    setFieldAsked(slot);
  };

  // Page start: the reads run side by side, each applied when it arrives.
  useEffect(() => {
    let alive = true;
    const live = <T,>(apply: (value: T) => void) => (value: T) => {
      if (alive) apply(value);
    };
    invokeCommand('get_app_config').then(
      live((config: unknown) => {
        if (!isRecord(config)) return;
        store.replace(config);
        const general = generalSettings(config);
        setLocale(normalizeLocale(general.ui_language));
        applyTheme(themePreferenceOf(general.theme));
      }),
      () => undefined,
    );
    dictionaries.read(() => alive);
    // Timed reads may answer out of order: an older answer never replaces a newer one.
    const newestOnly = () => {
      let sent = 0;
      let shown = 0;
      return <T,>(apply: (value: T) => void) => {
        const mine = ++sent;
        return live((value: T) => {
          if (mine < shown) return;
          shown = mine;
          apply(value);
        });
      };
    };
    const hookAnswer = newestOnly();
    const readHookStatus = () =>
      invokeCommand<HookStatus>('get_hook_status').then(
        hookAnswer((status: HookStatus) => {
          if (isRecord(status)) setHookStatus(status);
        }),
        () => undefined,
      );
    void readHookStatus();
    invokeCommand('get_build_number').then(
      live((value: unknown) => setBuildNumber(typeof value === 'number' ? value : null)),
      live(() => setBuildNumber(null)),
    );

    const stops = [
      subscription(listenEvent('hook-status', live(({ payload }) => {
        if (isRecord(payload)) setHookStatus(payload as HookStatus);
      }))),
      subscription(listenEvent('settings-open-tab', live(({ payload }) => {
        if (typeof payload === 'string') setSelected(payload);
      }))),
      subscription(listenEvent('velutrin-account-updated', live(() => account.onAccountUpdated()))),
      subscription(listenEvent('voice-model-download-progress', live(({ payload }) => voice.onProgressEvent(payload)))),
      subscription(listenEvent('voice-model-download-complete', live(() => voice.onCompleteEvent()))),
      // Language and theme are also written from other windows: take them
      // into the copy, so this page's next save does not undo them.
      subscription(listenEvent('app-language-changed', live(({ payload }) => patchLatest('ui_language', payload)))),
      subscription(listenEvent('app-theme-changed', live(({ payload }) => patchLatest('theme', payload)))),
      // Any other key saved elsewhere (another window, the tray): read the
      // saved record before this page's next save builds on its copy.
      subscription(listenEvent('app-config-changed', live(() => store.refresh()))),
    ];
    function patchLatest(key: string, value: unknown) {
      const current = store.latest();
      if (current && typeof value === 'string') store.replace({ ...current, general: { ...generalSettings(current), [key]: value } });
    }

    invokeCommand('take_pending_settings_tab').then(
      live((value: unknown) => {
        if (typeof value === 'string' && value !== '') setSelected(value);
      }),
      () => undefined,
    );
    const hookTimer = setInterval(readHookStatus, HOOK_STATUS_EVERY_MS);

    const diagnosticsAnswer = newestOnly();
    const readDiagnostics = () =>
      invokeCommand<{ debug_log_enabled?: unknown }>('get_autoswitch_diagnostics').then(
        diagnosticsAnswer((diagnostics: { debug_log_enabled?: unknown }) => {
          if (isRecord(diagnostics)) setTestsVisible(diagnostics.debug_log_enabled === true);
        }),
        () => undefined,
      );
    void readDiagnostics();
    const diagnosticsTimer = setInterval(readDiagnostics, DIAGNOSTICS_EVERY_MS);

    return () => {
      alive = false;
      for (const stop of stops) stop();
      clearInterval(hookTimer);
      clearInterval(diagnosticsTimer);
    };
    // The page starts once; the helpers it uses keep their identity.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  // Dictation is held only while its own tab is shown.
  useEffect(() => {
    if (tab !== 'voice') invokeCommand('cancel_voice_recording').catch(() => undefined);
  }, [tab]);

  useLayoutEffect(() => {
    content.current?.scrollTo({ top: 0, behavior: 'instant' as ScrollBehavior });
  }, [tab]);

  const record = store.record;
  if (!record) return null;
  const general = generalSettings(record);
  const list: TabEntry[] = testsVisible ? [...SETTINGS_TABS, TESTS_TAB] : [...SETTINGS_TABS];

  const tabButton = (entry: TabEntry, extra = '') => (
    <button
      key={entry.id}
      type="button"
      class={`vn-tab-btn${entry.id === tab ? ' vn-tab-btn--active' : ''}${extra}`}
      data-tab={entry.id}
      aria-current={entry.id === tab ? 'page' : undefined}
      onClick={() => setSelected(entry.id)}
      {...controlShield}
    >
      <Icon icon={entry.icon} size={16} class="vn-tab-icon" />
      <span class="min-w-0 leading-tight [overflow-wrap:anywhere]">{t(entry.labelKey)}</span>
    </button>
  );

  return (
    <SettingsContext.Provider value={store}>
      <ShortcutStatesContext.Provider value={shortcutStates}>
      <RecorderScope>
        <div class="vn-page flex h-full flex-col" data-view="settings" data-tab-shown={tab}>
          <WindowTitleBar
            windowLabel="settings"
            showMinimize
            language={locale}
            theme={themePreferenceOf(general.theme)}
            onLanguageChange={(code) => store.saveGeneral({ ui_language: code })}
            onThemeChange={(theme) => store.saveGeneral({ theme })}
          >
            <span class="vn-icon-badge">
              <Icon icon={cpuIcon} size={16} />
            </span>
            <div class="flex min-w-0 flex-col">
              <span class="vn-text truncate text-sm font-semibold">{t('settings.title')}</span>
              <HookHealthPill status={hookStatus} />
            </div>
          </WindowTitleBar>
          <div class="flex min-h-0 flex-1">
            <nav class="vn-sidebar flex w-[184px] flex-col">
              <div class="vn-sidebar-tabs flex flex-1 flex-col overflow-y-auto">
                {list.map((entry) => tabButton(entry, entry.id === 'tests' ? ' vn-tab-btn--dock-bottom' : ''))}
              </div>
              <div class="shrink-0">{tabButton(UPDATES_TAB)}</div>
              {buildNumber !== null && buildNumber > 0 ? (
                <div class="vn-sidebar-build">{fillPlaceholders(t('settings.buildNumber'), { build: buildNumber })}</div>
              ) : null}
            </nav>
            <div ref={content} class="window-no-drag min-w-0 flex-1 overflow-y-auto p-5" data-settings-content>
              <div class="mx-auto flex max-w-3xl flex-col gap-6">
                {tabContent(tab)}
              </div>
            </div>
          </div>
          <footer class="vn-footer-bar">
            <button
              type="button"
              class="vn-btn-ghost px-3 py-1.5 text-xs font-semibold"
              onClick={() => invokeCommand('hide_app_window', { label: 'settings' }).catch(() => undefined)}
              {...controlShield}
            >
              {t('common.close')}
            </button>
          </footer>
        </div>
      </RecorderScope>
      </ShortcutStatesContext.Provider>
    </SettingsContext.Provider>
  );

  function tabContent(id: string) {
    switch (id) {
      case 'account':
        return <AccountTab account={account} />;
      case 'general':
        return <GeneralTab hookServed={hookServed} />;
      case 'voice':
        return <VoiceTab voice={voice} />;
      case 'keyboard':
        return <KeyboardTab hookServed={hookServed} />;
      case 'replacements':
        return <KeyReplacementsTab draft={keyDraft} hookServed={hookServed} />;
      case 'text-replacements':
        return <TextReplacementsTab draft={textDraft} hookServed={hookServed} />;
      case 'dictionaries':
        return <DictionariesTab dictionaries={dictionaries} />;
      case 'mouse':
        return <MouseTab hookServed={hookServed} />;
      case 'clipboard':
        return <ClipboardTab />;
      case 'screenshots':
        return <ScreenshotsTab />;
      case 'health':
        return <HealthTab status={hookStatus} openField={openShortcutField} />;
      case 'tests':
        return <TestsTab />;
      case 'updates':
        return <UpdatesPanel />;
      default:
        return null;
    }
  }
}
