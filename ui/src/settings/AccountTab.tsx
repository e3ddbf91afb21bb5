// The account tab: sign-in through the web site, the profile and the token.
import { useEffect, useRef, useState } from 'preact/hooks';
import { Icon } from '../components/Icon';
import { SteadyLabel } from '../components/SteadyLabel';
import { errorText, invokeCommand } from '../runtime/bridge';
import { useI18n } from '../runtime/i18n';
import type { Translate } from '../runtime/texts';
import { InfoTile, SettingsSection, controlShield } from './blocks';
import { keyRoundIcon, refreshIcon } from './icons';
import { generalSettings, textOf, withGeneral, type AppConfig } from './record';
import { useSettings, type SettingsStore } from './settingsStore';

export interface AccountProfile {
  login?: string;
  email?: string;
  plan_name?: string;
  monthly_tokens_remaining?: number;
  monthly_token_limit?: number;
  monthly_tokens_used?: number;
  monthly_period_start?: string;
}

export interface AccountState {
  profile: AccountProfile | null;
  loading: boolean;
  signingIn: boolean;
  error: string | null;
  refresh: () => void;
  signIn: () => void;
  onAccountUpdated: () => void;
}

/** An account message: a text key of the page, shown in its current language, or the service's own words. */
type AccountMessage = { key: string } | { text: string };

const isObject = (value: unknown): value is Record<string, unknown> => value !== null && typeof value === 'object' && !Array.isArray(value);
const tokenOf = (record: AppConfig | null) => textOf(generalSettings(record), 'api_token').trim();

/** Account state lives with the page; its operations keep one identity for the page's life. */
export function useAccount(store: SettingsStore, t: Translate): AccountState {
  const [profile, setProfile] = useState<AccountProfile | null>(null);
  const [loading, setLoading] = useState(false);
  const [signingIn, setSigningIn] = useState(false);
  const [message, setMessage] = useState<AccountMessage | null>(null);
  // Profile reads go out on every keystroke of the token: only the newest
  // one's answer may be shown.
  const lastRead = useRef(0);

  const ops = useRef({
    refresh() {
      const read = ++lastRead.current;
      if (tokenOf(store.latest()) === '') {
        setProfile(null);
        setLoading(false);
        setMessage({ key: 'settings.accountTokenMissing' });
        return;
      }
      setLoading(true);
      setMessage(null);
      invokeCommand<AccountProfile>('get_velutrin_account_profile')
        .then(
          (result) => {
            if (read !== lastRead.current) return;
            setProfile(isObject(result) ? result : null);
          },
          (failure: unknown) => {
            if (read !== lastRead.current) return;
            setProfile(null);
            setMessage({ text: errorText(failure) });
          },
        )
        .finally(() => {
          if (read === lastRead.current) setLoading(false);
        });
    },
    signIn() {
      setSigningIn(true);
      setMessage(null);
      invokeCommand<AccountProfile>('login_with_velutrin_site')
        .then(
          (result) => {
            lastRead.current += 1;
            setProfile(isObject(result) ? result : null);
            return invokeCommand('get_app_config').then(
              (config) => {
                if (isObject(config)) store.replace(config);
              },
              () => undefined,
            );
          },
          (failure: unknown) => {
            lastRead.current += 1;
            setProfile(null);
            setMessage({ text: errorText(failure) });
          },
        )
        .finally(() => setSigningIn(false));
    },
    onAccountUpdated() {
      invokeCommand('get_app_config').then(
        (config) => {
          if (isObject(config)) store.replace(config);
        },
        () => undefined,
      );
      ops.refresh();
    },
  }).current;

  // Translated at each render, so a page language change reaches it at once.
  const error = message === null ? null : 'key' in message ? t(message.key) : message.text;
  return { profile, loading, signingIn, error, ...ops };
}

export function AccountTab({ account }: { account: AccountState }) {
  const { t } = useI18n();
  const { profile, loading, signingIn, error } = account;
  const store = useSettings();
  const token = textOf(generalSettings(store.record), 'api_token');

  // On entry and at every change of the token while the tab is shown.
  useEffect(() => {
    account.refresh();
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [token]);

  const describe = (fallbackKey: string) => error ?? (profile ? t('settings.accountProfileLoaded') : t(fallbackKey));
  const tiles: Array<[string, string]> = profile
    ? [
        ['settings.accountLogin', String(profile.login || profile.email || '')],
        ['settings.accountEmail', String(profile.email ?? '')],
        ['settings.accountPlan', String(profile.plan_name ?? '')],
        ['settings.accountTokensLeft', `${String(profile.monthly_tokens_remaining ?? 0)} / ${String(profile.monthly_token_limit ?? 0)}`],
        ['settings.accountTokensUsed', String(profile.monthly_tokens_used ?? 0)],
        ['settings.accountPeriod', String(profile.monthly_period_start ?? '')],
      ]
    : [];

  return (
    <SettingsSection icon={keyRoundIcon} title={t('settings.account')}>
      <div class="vn-row vn-row--accent vn-account-connect-row">
        <div class="min-w-0 flex-1">
          <div class="vn-label">{t('settings.accountSiteLogin')}</div>
          <div class="vn-label-desc" data-account-line="connect">
            {describe('settings.accountSiteLoginDesc')}
          </div>
        </div>
        <button type="button" class="vn-btn-primary px-3 py-1.5 text-xs vn-account-connect-btn" disabled={signingIn} onClick={account.signIn} {...controlShield}>
          <Icon icon={keyRoundIcon} size={14} />
          <SteadyLabel
            shown={t(signingIn ? 'settings.accountLoginWaiting' : 'settings.accountLoginThroughSite')}
            other={t(signingIn ? 'settings.accountLoginThroughSite' : 'settings.accountLoginWaiting')}
          />
        </button>
      </div>
      <div class="vn-row vn-account-refresh-row">
        <div class="min-w-0 flex-1">
          <div class="vn-label">{t('settings.accountProfile')}</div>
          <div class="vn-label-desc" data-account-line="refresh">
            {describe('settings.accountProfileDesc')}
          </div>
        </div>
        <button type="button" class="vn-btn-secondary vn-account-refresh-btn" disabled={loading} onClick={account.refresh} {...controlShield}>
          <Icon icon={refreshIcon} size={14} class={loading ? 'animate-spin' : undefined} />
          <span>{t('settings.refresh')}</span>
        </button>
      </div>
      <div class="vn-row">
        <div class="min-w-0 flex-1">
          <label class="vn-label" for="api-token">
            {t('settings.apiToken')}
          </label>
          <div class="vn-label-desc">{t('settings.apiTokenDesc')}</div>
        </div>
        <input
          id="api-token"
          type="password"
          autoComplete="off"
          class="vn-input w-full max-w-[280px] px-3 py-1.5 text-xs"
          placeholder={t('settings.apiTokenPlaceholder')}
          value={token}
          onInput={(event) => {
            const current = store.latest();
            if (current) store.save(withGeneral(current, { api_token: (event.currentTarget as HTMLInputElement).value.trim() }));
          }}
          {...controlShield}
        />
      </div>
      {tiles.length > 0 ? (
        <div class="grid grid-cols-1 gap-2 md:grid-cols-2" data-profile-tiles>
          {tiles.map(([label, value]) => (
            <InfoTile key={label} label={t(label)} value={value} />
          ))}
        </div>
      ) : null}
    </SettingsSection>
  );
}
