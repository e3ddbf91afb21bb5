// The hook health line in the title bar and the health tab.
import { useEffect, useRef, useState } from 'preact/hooks';
import { Icon } from '../components/Icon';
import { errorText, invokeCommand } from '../runtime/bridge';
import { useI18n } from '../runtime/i18n';
import { SettingsSection, controlShield } from './blocks';
import { allHooksOk, eventCountText, headerHealthy, hookState, idleText, lastEventText, slowCallbackLine, slowCallbackTitle, type HookStatus } from './healthText';
import { SLOT_LABEL_KEYS, anySlotsClash, storedHotkey, type SlotId } from './hotkeySlots';
import { activityIcon, circleCheckIcon, refreshIcon, triangleAlertIcon } from './icons';
import { generalSettings } from './record';
import { useSettings } from './settingsStore';
import { shortcutStatesIn, tabOfShortcut, troubledShortcuts } from './shortcutStates';
import { SETTINGS_TABS, type TabId } from './tabs';
import { SHORTCUT_STATES } from 'virtual:desktop-shortcuts';
import { formatHotkey } from '../runtime/hotkeys';
import { fillPlaceholders } from '../runtime/texts';

const REINSTALL_SETTLE_MS = 500;

export function HookHealthPill({ status }: { status: HookStatus | null }) {
  const { t } = useI18n();
  if (!status) {
    return (
      <span class="vn-muted text-[10px] font-semibold uppercase" data-health-pill="loading">
        {t('settings.health.loading')}
      </span>
    );
  }
  if (status.hooks_available === false) {
    return (
      <span class="vn-muted flex items-center gap-1 text-[10px] font-semibold uppercase" data-health-pill="unavailable">
        <span class="truncate">{t('settings.health.hooksUnavailable')}</span>
      </span>
    );
  }
  const healthy = headerHealthy(status);
  return (
    <span
      class={`flex items-center gap-1 text-[10px] font-semibold uppercase ${healthy ? 'vn-health-pill-ok' : 'vn-health-pill-warn'}`}
      data-health-pill={healthy ? 'ok' : 'warn'}
    >
      <span class={`inline-block h-1.5 w-1.5 rounded-full ${healthy ? 'vn-health-dot-ok' : 'vn-health-dot-warn animate-pulse'}`} />
      <span class="truncate">{t(healthy ? 'settings.health.hooksHealthy' : 'settings.health.hooksAttention')}</span>
    </span>
  );
}

interface KeyboardAssistanceStatus {
  keyboard_ready?: boolean;
  capture_active?: boolean;
  voice_active?: boolean;
  replacement_active?: boolean;
  ai_enabled?: boolean;
  watchdog_enabled?: boolean;
  keyboard_hook_available?: boolean;
}

/** The findings of a keyboard check, as text keys of the assistance group. */
export function checkFindings(result: KeyboardAssistanceStatus, conflicts: boolean): string[] {
  const keyboard = result.keyboard_hook_available === false ? 'unavailable' : result.keyboard_ready === true ? 'ready' : 'notReady';
  const findings = [keyboard, conflicts ? 'conflicts' : 'noConflicts'];
  if (result.capture_active === true) findings.push('captureActive');
  if (result.voice_active === true) findings.push('voiceActive');
  if (result.replacement_active === true) findings.push('replacementActive');
  if (result.ai_enabled !== true) findings.push('aiDisabled');
  if (result.watchdog_enabled !== true) findings.push('watchdogDisabled');
  return findings;
}

function KeyboardCheckPanel() {
  const { t } = useI18n();
  const { latest } = useSettings();
  const [running, setRunning] = useState(false);
  const [failed, setFailed] = useState(false);
  const [findings, setFindings] = useState<string[] | null>(null);
  const alive = useRef(true);
  useEffect(() => () => void (alive.current = false), []);

  const run = () => {
    if (running) return;
    setRunning(true);
    setFailed(false);
    setFindings(null);
    invokeCommand<KeyboardAssistanceStatus>('check_keyboard_assistance').then(
      (result) => {
        if (!alive.current) return;
        setFindings(checkFindings(result ?? {}, anySlotsClash(generalSettings(latest()))));
        setRunning(false);
      },
      () => {
        if (!alive.current) return;
        setFailed(true);
        setRunning(false);
      },
    );
  };

  return (
    <section class="vn-panel vn-panel-pad flex flex-col gap-2" data-keyboard-check>
      <h3 class="vn-label">{t('assistance.diagnosticTitle')}</h3>
      <p class="vn-label-desc">{t('assistance.diagnosticHint')}</p>
      <button type="button" class="vn-btn-secondary self-start" disabled={running} onClick={run} {...controlShield}>
        {t(running ? 'assistance.checkingDevice' : 'assistance.runCheck')}
      </button>
      <div aria-live="polite" aria-atomic="true">
        {failed ? <p class="text-sm text-[var(--app-warning-text)]">{t('assistance.checkFailed')}</p> : null}
        {findings ? (
          <ul class="vn-text list-disc pl-5 text-sm" data-findings>
            {findings.map((finding) => (
              <li key={finding} data-finding={finding}>
                {t(`assistance.${finding}`)}
              </li>
            ))}
          </ul>
        ) : null}
      </div>
      {findings ? <p class="vn-label-desc">{t('assistance.scopeHint')}</p> : null}
    </section>
  );
}

function HookTile({ label, installed, healthy, msAgo, count }: { label: string; installed: unknown; healthy: unknown; msAgo: unknown; count: unknown }) {
  const { t } = useI18n();
  const state = hookState(installed, healthy);
  const stateText = { ok: 'settings.health.live', warn: 'settings.health.stalled', error: 'settings.health.offline' }[state];
  return (
    <div class={`flex flex-col gap-0.5 rounded-lg border p-3 vn-hook-badge-${state}`} data-hook-tile={label}>
      <span class="text-[10px] font-semibold uppercase">{label}</span>
      <span class="text-sm font-semibold">{t(stateText)}</span>
      <span class="text-xs">{lastEventText(msAgo, t)}</span>
      <span class="text-xs">{eventCountText(count, t)}</span>
    </div>
  );
}

function HookDiagnosticsPanel({ status }: { status: HookStatus | null }) {
  const { t } = useI18n();
  const [reinstalling, setReinstalling] = useState(false);
  const alive = useRef(true);
  useEffect(() => () => void (alive.current = false), []);
  if (!status) return <p class="vn-muted py-4 text-center text-sm">{t('settings.health.loadingStatus')}</p>;
  if (status.hooks_available === false) {
    // Nothing to diagnose or reinstall: the back end's message says why.
    return (
      <SettingsSection icon={activityIcon} title={t('settings.health.diagnostics')}>
        <div class="vn-panel vn-panel-pad flex items-start gap-2" data-health-banner="unavailable">
          <div class="min-w-0">
            <div class="vn-text text-sm font-semibold">{t('settings.health.hooksUnavailable')}</div>
            {status.message ? <div class="vn-label-desc break-words">{String(status.message)}</div> : null}
          </div>
        </div>
      </SettingsSection>
    );
  }

  const ok = allHooksOk(status);
  const slow = status.last_slow_callback;
  const slowLine = slow ? slowCallbackLine(slow, t) : null;
  const reinstall = () => {
    setReinstalling(true);
    invokeCommand('reinstall_hooks')
      .catch((error: unknown) => console.error('reinstalling the hooks failed', errorText(error)))
      .finally(() =>
        // Held a moment after the call ends so one press cannot queue two reinstalls.
        setTimeout(() => {
          if (alive.current) setReinstalling(false);
        }, REINSTALL_SETTLE_MS),
      );
  };

  return (
    <SettingsSection icon={activityIcon} title={t('settings.health.diagnostics')}>
      <div class={`flex items-start gap-2 rounded-lg p-3 ${ok ? 'vn-health-ok' : 'vn-health-warn'}`} data-health-banner={ok ? 'ok' : 'warn'}>
        <Icon icon={ok ? circleCheckIcon : triangleAlertIcon} size={16} />
        <div class="min-w-0">
          <div class="text-sm font-semibold">{t(ok ? 'settings.health.allOk' : 'settings.health.attentionRequired')}</div>
          {status.message ? <div class="text-xs break-words">{String(status.message)}</div> : null}
        </div>
      </div>
      <div class="grid grid-cols-2 gap-3">
        <HookTile
          label={t('settings.health.keyboard')}
          installed={status.keyboard_installed}
          healthy={status.keyboard_healthy}
          msAgo={status.keyboard_last_event_ms_ago}
          count={status.keyboard_event_count}
        />
        <HookTile
          label={t('settings.health.mouse')}
          installed={status.mouse_installed}
          healthy={status.mouse_healthy}
          msAgo={status.mouse_last_event_ms_ago}
          count={status.mouse_event_count}
        />
      </div>
      <div class="vn-panel vn-panel-pad">
        <div class="vn-label-desc">{t('settings.health.userIdle')}</div>
        <div class="vn-text font-mono text-sm" data-idle>
          {idleText(status.user_idle_ms, t)}
        </div>
      </div>
      {slow ? (
        <div class="vn-health-warn rounded-lg p-3 text-sm" data-slow-callback>
          <div class="font-semibold">{t('settings.health.lastSlowCallback')}</div>
          <p class="break-words">
            {slowLine?.before}
            <b>{slowLine?.process}</b>
            {slowLine?.after}
            {slow.was_hung ? <span class="text-[var(--app-danger)]"> {t('settings.health.windowUnresponsive')}</span> : null}
          </p>
          {slow.foreground_title ? <p class="vn-muted truncate text-xs">«{slowCallbackTitle(slow, t)}»</p> : null}
        </div>
      ) : null}
      <button type="button" class="vn-btn-secondary w-full justify-center" disabled={reinstalling} onClick={reinstall} data-action="reinstall" {...controlShield}>
        <Icon icon={refreshIcon} size={14} class={reinstalling ? 'animate-spin' : undefined} />
        <span>{t(reinstalling ? 'settings.health.reinstalling' : 'settings.health.reinstallNow')}</span>
      </button>
      <p class="vn-label-desc">{t('settings.health.reinstallHint')}</p>
    </SettingsSection>
  );
}

/** Every desktop shortcut that does not work, why, and a way to the tab where it is changed. */
function ShortcutTroublePanel({ status, openField }: { status: HookStatus | null; openField?: (tab: TabId, slot: SlotId) => void }) {
  const { t } = useI18n();
  const { record } = useSettings();
  const states = shortcutStatesIn(status);
  const general = generalSettings(record);
  const troubled = troubledShortcuts(states, (slot) => storedHotkey(general, slot));
  if (troubled.length === 0) return null;
  return (
    <section class="vn-health-warn flex flex-col gap-2 rounded-lg p-3" data-shortcut-trouble>
      <div class="flex items-center gap-2 text-sm font-semibold">
        <Icon icon={triangleAlertIcon} size={16} />
        <span>{t('settings.health.shortcutsTitle')}</span>
      </div>
      <ul class="flex flex-col gap-2 text-sm">
        {troubled.map((slot) => {
          const tab = tabOfShortcut(slot);
          const tabLabel = t(SETTINGS_TABS.find((entry) => entry.id === tab)?.labelKey ?? '');
          const why = states[slot]?.state === SHORTCUT_STATES.taken ? 'settings.health.shortcutTaken' : 'settings.health.shortcutUnsupported';
          return (
            <li key={slot} class="flex flex-wrap items-center gap-x-2 gap-y-1" data-shortcut={slot} data-state={states[slot]?.state}>
              <span class="min-w-0 break-words">
                {fillPlaceholders(t(why), { shortcut: t(SLOT_LABEL_KEYS[slot]), chord: formatHotkey(storedHotkey(general, slot)) })}
              </span>
              {openField ? (
                <button type="button" class="vn-btn-secondary px-2 py-1 text-xs" onClick={() => openField(tab, slot)} data-open-tab={tab} {...controlShield}>
                  {fillPlaceholders(t('settings.health.changeIn'), { tab: tabLabel })}
                </button>
              ) : null}
            </li>
          );
        })}
      </ul>
    </section>
  );
}

export function HealthTab({
  status,
  openField,
}: {
  status: HookStatus | null;
  /** Opens a tab with a shortcut's field brought into view. */
  openField?: (tab: TabId, slot: SlotId) => void;
}) {
  const { t } = useI18n();
  return (
    <>
      <ShortcutTroublePanel status={status} openField={openField} />
      <KeyboardCheckPanel />
      <details class="vn-panel vn-panel-pad" data-advanced>
        <summary class="vn-label cursor-pointer" {...controlShield}>
          {t('assistance.advanced')}
        </summary>
        <div class="mt-3">
          <HookDiagnosticsPanel status={status} />
        </div>
      </details>
    </>
  );
}
