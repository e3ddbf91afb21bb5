import { useEffect, useRef, useState } from 'preact/hooks';
import { Icon, icon } from '../components/Icon';
import { downloadIcon } from '../components/icons';
import { invokeCommand } from '../runtime/bridge';
import { formatDateTimeIn } from '../runtime/format';
import { useI18n } from '../runtime/i18n';
import { fillPlaceholders } from '../runtime/texts';
import { RefreshCw } from 'lucide';
import { desktopSystem } from '../runtime/desktopSystem';
import {
  actionErrorCode,
  deferErrorCode,
  downloadPercent,
  isUpdateBusy,
  shownTimestamp,
  statusLineKey,
  type UpdateStatus,
} from './updateStatus';

const refreshIcon = icon('refresh-cw', RefreshCw);
const POLL_MS = 1000;

export interface UpdatesPanelProps {
  /** The reminder window's form: its own title, no check button, no dates. */
  notice?: boolean;
  onLater?: () => Promise<void> | void;
}

/** The updates panel (shared by the settings page and the update notice). */
export function UpdatesPanel({ notice = false, onLater }: UpdatesPanelProps) {
  const { t, locale } = useI18n();
  const [status, setStatus] = useState<UpdateStatus | null>(null);
  const [pending, setPending] = useState(false);
  const [errorCode, setErrorCode] = useState<string | null>(null);
  // A failed poll is its own flag so that the next good poll can clear it;
  // an action's error stays until the next action.
  const [pollFailed, setPollFailed] = useState(false);
  const mounted = useRef(true);
  const pendingRef = useRef(false);

  useEffect(() => {
    mounted.current = true;
    const poll = () => {
      invokeCommand<UpdateStatus>('get_update_status').then(
        (next) => {
          if (!mounted.current) return;
          setStatus(next);
          setPollFailed(false);
        },
        () => {
          if (mounted.current) setPollFailed(true);
        },
      );
    };
    poll();
    const timer = setInterval(poll, POLL_MS);
    return () => {
      mounted.current = false;
      clearInterval(timer);
    };
  }, []);

  const busy = isUpdateBusy(pending, status);

  // The ref makes "not busy, so start" one step: a double click runs one action.
  const begin = (): boolean => {
    if (pendingRef.current || isUpdateBusy(false, status)) return false;
    pendingRef.current = true;
    setPending(true);
    setErrorCode(null);
    setPollFailed(false);
    return true;
  };
  const end = () => {
    pendingRef.current = false;
    if (mounted.current) setPending(false);
  };

  const run = async (install: boolean) => {
    if (!begin()) return;
    try {
      await invokeCommand(install ? 'install_latest_update' : 'check_for_updates');
      const next = await invokeCommand<UpdateStatus>('get_update_status');
      if (mounted.current) setStatus(next);
    } catch (error) {
      if (mounted.current) setErrorCode(actionErrorCode(error));
    } finally {
      end();
    }
  };

  const later = async () => {
    if (!begin()) return;
    try {
      const next = await invokeCommand<UpdateStatus>('defer_update_one_day');
      if (mounted.current) setStatus(next);
      await onLater?.();
    } catch (error) {
      if (mounted.current) setErrorCode(deferErrorCode(error));
    } finally {
      end();
    }
  };

  const percent = downloadPercent(status);
  const when = (seconds: number) => formatDateTimeIn(locale, new Date(seconds * 1000));
  const checkedAt = shownTimestamp(status?.checked_at);
  const remindAfter = shownTimestamp(status?.remind_after);
  const showRemind = remindAfter !== null && remindAfter * 1000 > Date.now();

  return (
    <section class="vn-panel vn-panel-pad flex w-full flex-col gap-3" aria-labelledby="updates-title" data-view="updates">
      <h1 id="updates-title" class={notice ? 'vn-notice-title vn-text' : 'vn-section-title'}>
        {t(notice ? 'updates.availableTitle' : 'updates.title')}
      </h1>
      {status ? (
        <div class="flex flex-col gap-1">
          <p class="vn-text text-sm" data-role="current-version">
            {fillPlaceholders(t('updates.currentVersion'), {
              version: String(status.current_version ?? ''),
              build: String(Math.trunc(Number(status.current_build ?? 0))),
            })}
          </p>
          {status.available_version ? (
            <p class="vn-text text-sm" data-role="available-version">
              <strong>{fillPlaceholders(t('updates.availableVersion'), { version: status.available_version })}</strong>
            </p>
          ) : null}
        </div>
      ) : null}
      <p class="vn-label-desc">{t('updates.schedule')}</p>
      <p class="vn-text text-sm font-medium" role="status" aria-live="polite" data-role="update-state">
        {t(statusLineKey(errorCode, pollFailed, status))}
      </p>
      {status?.state === 'downloading' ? (
        <div
          class="vn-progress-track"
          role="progressbar"
          aria-label={t('updates.downloading')}
          aria-valuemin={0}
          aria-valuemax={100}
          aria-valuenow={percent ?? undefined}
        >
          <div
            class={percent === null ? 'vn-progress-fill vn-progress-fill--indeterminate' : 'vn-progress-fill'}
            style={{ width: percent === null ? '38%' : `${percent}%` }}
          />
        </div>
      ) : null}
      {!notice && checkedAt !== null ? (
        <p class="vn-label-desc" data-role="checked-at">
          {fillPlaceholders(t('updates.checked'), { time: when(checkedAt) })}
        </p>
      ) : null}
      {!notice && showRemind ? (
        <p class="vn-label-desc" data-role="remind-after">
          {fillPlaceholders(t('updates.deferredUntil'), { time: when(remindAfter) })}
        </p>
      ) : null}
      {status ? (
        <div class="flex flex-col gap-1">
          <span class="vn-label">{t('updates.directory')}</span>
          <code class="vn-text select-text text-xs break-all" data-role="install-directory">
            {String(status.install_directory ?? '')}
          </code>
        </div>
      ) : null}
      <p class="vn-label-desc" data-role="safety">{t(desktopSystem() === 'linux' ? 'updates.safetyLinux' : 'updates.safety')}</p>
      <div class="flex flex-wrap gap-2">
        {status?.available_version ? (
          <button type="button" class="vn-btn-primary px-3 py-1.5 text-xs" data-action="install" disabled={busy} onClick={() => void run(true)}>
            <Icon icon={downloadIcon} size={16} />
            {t('updates.install')}
          </button>
        ) : null}
        {!notice ? (
          <button type="button" class="vn-btn-secondary" data-action="check" disabled={busy} onClick={() => void run(false)}>
            <Icon icon={refreshIcon} size={16} />
            {t('updates.check')}
          </button>
        ) : null}
        {onLater ? (
          <button type="button" class="vn-btn-secondary" data-action="later" disabled={busy} onClick={() => void later()}>
            {t('updates.later')}
          </button>
        ) : null}
      </div>
    </section>
  );
}
