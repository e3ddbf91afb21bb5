// The editor of the key and mouse remap rules.
import { Icon } from '../components/Icon';
import { useI18n } from '../runtime/i18n';
import { SettingsSection, Switch, controlShield } from './blocks';
import { arrowRightLeftIcon, plusIcon, trashIcon } from './icons';
import { freshRuleId } from './record';
import { textOfField, useDraft, useRuleList, type Draft } from './ruleEditing';
import { KEY_NAMES, REPLACEMENT_MODIFIERS, canonicalKeyName, type KeyReplacementRule } from './ruleLists';

const EMPTY_DRAFT: KeyReplacementRule = {
  id: 'draft',
  enabled: true,
  device: 'keyboard',
  source_modifier: 'Alt',
  source_key: 'A',
  target_modifier: 'Ctrl',
  target_key: 'A',
  description: '',
};

export type KeyDraft = Draft<KeyReplacementRule>;

export const useKeyDraft = (): KeyDraft => useDraft(EMPTY_DRAFT);

const text = textOfField;
const useKeyRules = () => useRuleList<KeyReplacementRule>('key_replacements');

/** `hookServed`: whether the hooks that apply the rules see the user's input; without them every rule shows off and its switch is locked. */
function KeyRuleList({ title, rules, change, hookServed }: { title: string; rules: KeyReplacementRule[]; change: ReturnType<typeof useKeyRules>['change']; hookServed: boolean }) {
  const { t } = useI18n();
  const modifier = (name: unknown) => t(`settings.keyReplacements.modifiers.${text(name)}`);
  const chord = (mod: unknown, key: unknown) => (
    <span class="flex min-w-0 items-center gap-1">
      <span class="vn-kbd">{modifier(mod)}</span>
      <span class="vn-muted">+</span>
      <span class="vn-kbd truncate">{text(key)}</span>
    </span>
  );
  return (
    <div class="vn-panel vn-panel-pad flex flex-col gap-2">
      <h3 class="vn-section-title">{title}</h3>
      {rules.map((rule, index) => (
        <div key={`${text(rule.id)}-${index}`} class="vn-rule-row grid items-center gap-2 md:grid-cols-[44px_1fr_1fr_minmax(120px,1.2fr)_28px]" data-rule={text(rule.id)}>
          <Switch
            checked={hookServed && rule.enabled === true}
            disabled={!hookServed}
            onChange={() => change((all) => all.map((r) => (r.id === rule.id ? { ...r, enabled: r.enabled !== true } : r)))}
          />
          {chord(rule.source_modifier, rule.source_key)}
          {chord(rule.target_modifier, rule.target_key)}
          <input
            class="vn-select min-w-0"
            value={text(rule.description)}
            placeholder={t('settings.keyReplacements.description')}
            onInput={(event) => {
              const description = (event.currentTarget as HTMLInputElement).value;
              change((all) => all.map((r) => (r.id === rule.id ? { ...r, description } : r)));
            }}
            {...controlShield}
          />
          <button
            type="button"
            class="vn-danger-btn"
            aria-label={t('settings.keyReplacements.remove')}
            title={t('settings.keyReplacements.remove')}
            onClick={() => change((all) => all.filter((r) => r.id !== rule.id))}
            {...controlShield}
          >
            <Icon icon={trashIcon} size={14} />
          </button>
        </div>
      ))}
    </div>
  );
}

export function KeyReplacementsTab({ draft: keyDraft, hookServed }: { draft: KeyDraft; hookServed: boolean }) {
  const { t } = useI18n();
  const { rules, change } = useKeyRules();
  const { draft, setDraft } = keyDraft;
  const field = (key: keyof KeyReplacementRule) => (event: Event) => {
    const value = (event.currentTarget as HTMLInputElement | HTMLSelectElement).value;
    setDraft((d) => ({ ...d, [key]: value }));
  };

  const add = () => {
    const source = canonicalKeyName(draft.source_key);
    const target = canonicalKeyName(draft.target_key);
    if (source === '' || target === '') {
      window.alert(t('settings.keyReplacementKeysRequired'));
      return;
    }
    const description =
      draft.description.trim() || `${draft.source_modifier}+${source} → ${draft.target_modifier}+${target}`;
    change((all) => [
      ...all,
      { ...draft, id: freshRuleId('custom_', Date.now(), all.map((r) => text(r.id))), source_key: source, target_key: target, description },
    ]);
    keyDraft.reset();
  };

  const modifierOptions = (names: readonly string[]) =>
    names.map((name) => (
      <option key={name} value={name}>
        {t(`settings.keyReplacements.modifiers.${name}`)}
      </option>
    ));

  return (
    <SettingsSection icon={arrowRightLeftIcon} title={t('settings.keyReplacements.title')}>
      <datalist id="replacement-key-options">
        {KEY_NAMES.map((name) => (
          <option key={name} value={name} />
        ))}
      </datalist>
      {hookServed ? (
        <div class="vn-hint-banner">{t('settings.keyReplacements.hint')}</div>
      ) : (
        <div class="vn-alert-warning text-xs" role="note" data-no-hook-banner>
          {t('settings.keyReplacements.noHook')}
        </div>
      )}
      <KeyRuleList title={t('settings.keyReplacements.keyboard')} rules={rules.filter((r) => r.device !== 'mouse')} change={change} hookServed={hookServed} />
      <KeyRuleList title={t('settings.keyReplacements.mouse')} rules={rules.filter((r) => r.device === 'mouse')} change={change} hookServed={hookServed} />
      <div class="vn-panel vn-panel-pad flex flex-col gap-2" data-key-add>
        <h3 class="vn-section-title flex items-center gap-1">
          <Icon icon={plusIcon} size={14} />
          {t('settings.keyReplacements.addTitle')}
        </h3>
        <div class="grid gap-2 md:grid-cols-[90px_90px_minmax(60px,1fr)_90px_90px_minmax(0,2fr)_auto]">
          <select
            class="vn-select vn-select--compact"
            value={draft.device}
            data-draft="device"
            onChange={(event) => {
              const device = (event.currentTarget as HTMLSelectElement).value;
              setDraft((d) => ({ ...d, device, source_modifier: device === 'mouse' ? 'Mouse' : 'Alt' }));
            }}
            {...controlShield}
          >
            <option value="keyboard">{t('settings.keyReplacements.deviceKeyboard')}</option>
            <option value="mouse">{t('settings.keyReplacements.deviceMouse')}</option>
          </select>
          <select class="vn-select vn-select--compact" value={draft.source_modifier} data-draft="source_modifier" onChange={field('source_modifier')} {...controlShield}>
            {modifierOptions(REPLACEMENT_MODIFIERS)}
          </select>
          <input class="vn-select min-w-0" list="replacement-key-options" placeholder="A" value={draft.source_key} data-draft="source_key" onInput={field('source_key')} {...controlShield} />
          <select class="vn-select vn-select--compact" value={draft.target_modifier} data-draft="target_modifier" onChange={field('target_modifier')} {...controlShield}>
            {modifierOptions(REPLACEMENT_MODIFIERS.filter((name) => name !== 'Mouse'))}
          </select>
          <input class="vn-select min-w-0" list="replacement-key-options" placeholder="A" value={draft.target_key} data-draft="target_key" onInput={field('target_key')} {...controlShield} />
          <input
            class="vn-select min-w-0"
            placeholder={t('settings.keyReplacements.description')}
            value={draft.description}
            data-draft="description"
            onInput={field('description')}
            {...controlShield}
          />
          <button type="button" class="vn-btn-primary px-3 py-1.5 text-xs" onClick={add} data-action="add-key-rule" {...controlShield}>
            {t('settings.keyReplacements.add')}
          </button>
        </div>
      </div>
    </SettingsSection>
  );
}
