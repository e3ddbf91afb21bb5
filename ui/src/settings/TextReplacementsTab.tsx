// The editor of the user's text replacement rules.
import { useState } from 'preact/hooks';
import { Icon } from '../components/Icon';
import { useI18n } from '../runtime/i18n';
import { SettingSwitch, SettingsSection, Switch, controlShield } from './blocks';
import { arrowRightLeftIcon, searchIcon, trashIcon } from './icons';
import { freshRuleId } from './record';
import { textOfField, useDraft, useRuleList, type Draft } from './ruleEditing';
import { matchingTextRules, type TextReplacementRule } from './ruleLists';

const EMPTY_DRAFT: TextReplacementRule = { id: 'draft', enabled: true, source: '', target: '', description: '' };

export type TextDraft = Draft<TextReplacementRule>;

export const useTextDraft = (): TextDraft => useDraft(EMPTY_DRAFT);

const text = textOfField;

/** `hookServed`: whether the keyboard hook sees the typing the rules rewrite; without it they show off and locked. */
export function TextReplacementsTab({ draft: textDraft, hookServed }: { draft: TextDraft; hookServed: boolean }) {
  const { t } = useI18n();
  // The search belongs to this visit of the tab.
  const [search, setSearch] = useState('');
  const { rules, change } = useRuleList<TextReplacementRule>('text_replacements');
  const { draft, setDraft } = textDraft;
  const editRule = (id: unknown, key: 'source' | 'target' | 'description') => (event: Event) => {
    const value = (event.currentTarget as HTMLInputElement).value;
    change((all) => all.map((rule) => (rule.id === id ? { ...rule, [key]: value } : rule)));
  };
  const editDraft = (key: 'source' | 'target' | 'description') => (event: Event) => {
    const value = (event.currentTarget as HTMLInputElement).value;
    setDraft((d) => ({ ...d, [key]: value }));
  };

  const add = () => {
    const source = draft.source.trim();
    const target = draft.target.trim();
    if (source === '' || target === '') {
      window.alert(t('settings.textReplacementRequired'));
      return;
    }
    const description = draft.description.trim() || `${source} → ${target}`;
    change((all) => [
      ...all,
      { ...draft, id: freshRuleId('custom_text_', Date.now(), all.map((rule) => text(rule.id))), source, target, description },
    ]);
    textDraft.reset();
  };

  const shown = matchingTextRules(rules, search);
  return (
    <SettingsSection icon={arrowRightLeftIcon} title={t('settings.textReplacements.title')}>
      {hookServed ? (
        <div class="vn-hint-banner">{t('settings.textReplacements.hint')}</div>
      ) : (
        <div class="vn-alert-warning text-xs" role="note" data-no-hook-banner>
          {t('settings.textReplacements.noHook')}
        </div>
      )}
      <SettingSwitch
        settingKey="zhe_to_colon_enabled"
        label={t('settings.textReplacements.zheLabel')}
        description={t('settings.textReplacements.zheDesc')}
        unservedReason={hookServed ? undefined : t('settings.needsKeyboardHook')}
        accent
      />
      <div class="vn-panel vn-panel-pad grid gap-2 md:grid-cols-[1fr_1fr_1fr_auto]" data-text-add>
        <input class="vn-select min-w-0" placeholder={t('settings.textReplacements.source')} value={draft.source} data-draft="source" onInput={editDraft('source')} {...controlShield} />
        <input class="vn-select min-w-0" placeholder={t('settings.textReplacements.target')} value={draft.target} data-draft="target" onInput={editDraft('target')} {...controlShield} />
        <input class="vn-select min-w-0" placeholder={t('settings.textReplacements.description')} value={draft.description} data-draft="description" onInput={editDraft('description')} {...controlShield} />
        <button type="button" class="vn-btn-primary px-3 py-1.5 text-xs" onClick={add} data-action="add-text-rule" {...controlShield}>
          {t('settings.textReplacements.add')}
        </button>
      </div>
      <div class="vn-panel vn-panel-pad flex flex-col gap-2">
        <label class="vn-search-bar">
          <Icon icon={searchIcon} size={14} />
          <input
            class="min-w-0 flex-1 bg-transparent text-xs outline-none"
            placeholder={t('settings.textReplacements.search')}
            value={search}
            data-search="text-rules"
            onInput={(event) => setSearch((event.currentTarget as HTMLInputElement).value)}
            {...controlShield}
          />
        </label>
        {shown.length === 0 ? <div class="vn-empty-state">{t('settings.textReplacements.empty')}</div> : null}
        {shown.map((rule, index) => (
          <div key={`${text(rule.id)}-${index}`} class="vn-rule-row grid items-center gap-2 md:grid-cols-[44px_1fr_1fr_minmax(120px,1.2fr)_28px]" data-rule={text(rule.id)}>
            <Switch
              checked={hookServed && rule.enabled === true}
              disabled={!hookServed}
              onChange={() => change((all) => all.map((r) => (r.id === rule.id ? { ...r, enabled: r.enabled !== true } : r)))}
            />
            <input class="vn-select min-w-0" placeholder={t('settings.textReplacements.source')} value={text(rule.source)} data-field="source" onInput={editRule(rule.id, 'source')} {...controlShield} />
            <input class="vn-select min-w-0" placeholder={t('settings.textReplacements.target')} value={text(rule.target)} data-field="target" onInput={editRule(rule.id, 'target')} {...controlShield} />
            <input class="vn-select min-w-0" placeholder={t('settings.textReplacements.description')} value={text(rule.description)} data-field="description" onInput={editRule(rule.id, 'description')} {...controlShield} />
            <button
              type="button"
              class="vn-danger-btn"
              aria-label={t('settings.textReplacements.remove')}
              title={t('settings.textReplacements.remove')}
              onClick={() => change((all) => all.filter((r) => r.id !== rule.id))}
              {...controlShield}
            >
              <Icon icon={trashIcon} size={14} />
            </button>
          </div>
        ))}
      </div>
    </SettingsSection>
  );
}
