// The user's remembered words per language, kept by the back end in its own files.
import { useEffect, useRef, useState } from 'preact/hooks';
import { Icon } from '../components/Icon';
import { errorText, invokeCommand } from '../runtime/bridge';
import { stopPointerPropagation } from '../runtime/drag';
import { useI18n } from '../runtime/i18n';
import { fillPlaceholders } from '../runtime/texts';
import { currentWindow } from '../runtime/window';
import { SettingsSection, controlShield } from './blocks';
import { fileFailureText } from '../runtime/fileFailure';
import { dictionaryFailureOf, type DictionaryFailure } from './dictionaryFailure';
import { bookOpenIcon, plusIcon, searchIcon, trashIcon } from './icons';
import { DICTIONARY_DISPLAY_LIMIT, shownWords } from './ruleLists';

type Lang = 'ru' | 'en';

export interface UserDictionaries {
  en: string[];
  ru: string[];
  /** Why a language's file cannot be read: its words are then not in its list. */
  unreadable: Partial<Record<Lang, string>>;
  /** The languages whose file holds lines that are no text (kept in the file as they are). */
  foreignLines: Partial<Record<Lang, boolean>>;
  /** The languages whose file is kept in an encoding other than plain UTF-8, by the back end's name for it. */
  textForms: Partial<Record<Lang, string>>;
}

/** How the tab names an encoding the back end keeps a file in; the names are the same in every language. */
const TEXT_FORM_NAMES: Readonly<Record<string, string>> = { 'utf-16le': 'UTF-16 LE', 'utf-16be': 'UTF-16 BE', 'utf-8-bom': 'UTF-8 BOM' };

const wordsOf = (value: unknown): string[] => (Array.isArray(value) ? value.filter((w): w is string => typeof w === 'string') : []);
const reasonsOf = (value: unknown): Partial<Record<Lang, string>> => {
  const record = value !== null && typeof value === 'object' ? (value as Record<string, unknown>) : {};
  const reasons: Partial<Record<Lang, string>> = {};
  for (const lang of ['en', 'ru'] as const) if (typeof record[lang] === 'string') reasons[lang] = record[lang];
  return reasons;
};
const dictionariesOf = (value: unknown): UserDictionaries => {
  const record = value !== null && typeof value === 'object' ? (value as Record<string, unknown>) : {};
  const foreign = record.foreign_lines !== null && typeof record.foreign_lines === 'object' ? (record.foreign_lines as Record<string, unknown>) : {};
  return {
    en: wordsOf(record.en),
    ru: wordsOf(record.ru),
    unreadable: reasonsOf(record.unreadable),
    foreignLines: { en: foreign.en === true, ru: foreign.ru === true },
    textForms: reasonsOf(record.text_forms),
  };
};

type Undo = { lang: Lang; word: string };

/** The last message: a text key, and for a failure why it failed. */
export interface DictionaryStatus {
  key: string;
  failure?: DictionaryFailure;
}

export interface DictionaryState {
  lists: UserDictionaries;
  search: string;
  setSearch: (search: string) => void;
  lang: Lang;
  setLang: (lang: Lang) => void;
  word: string;
  setWord: (word: string) => void;
  busy: boolean;
  status: DictionaryStatus | null;
  undo: Undo | null;
  /** Reads both lists; `stillWanted` drops an answer that comes after its reader left. */
  read: (stillWanted: () => boolean, onFailure?: () => void) => void;
  add: () => void;
  remove: (lang: Lang, word: string) => void;
  restore: () => void;
  reportLoadFailure: () => void;
}

/**
 * The lists and everything the tab shows live with the page: the search, the
 * add row, the last message and the Undo of a removal survive a look at
 * another tab, and a command that answers meanwhile still lands.
 */
export function useDictionaries(): DictionaryState {
  const [lists, setLists] = useState<UserDictionaries>({ en: [], ru: [], unreadable: {}, foreignLines: {}, textForms: {} });
  const [search, setSearch] = useState('');
  const [lang, setLang] = useState<Lang>('ru');
  const [word, setWord] = useState('');
  const [busy, setBusy] = useState(false);
  const [status, setStatus] = useState<DictionaryStatus | null>(null);
  const setStatusKey = (key: string) => setStatus({ key });
  const setFailure = (key: string, error: unknown) => setStatus({ key, failure: dictionaryFailureOf(errorText(error)) });
  const [undo, setUndo] = useState<Undo | null>(null);
  // The values of the latest render, and busy set at once: a second press
  // before the page renders again must not run.
  const latest = useRef({ lang, word, undo });
  latest.current = { lang, word, undo };
  const busyNow = useRef(false);
  const alive = useRef(true);
  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
    };
  }, []);

  const ops = useRef({
    read(stillWanted: () => boolean, onFailure?: () => void) {
      invokeCommand('get_user_dictionaries').then(
        (value) => {
          if (alive.current && stillWanted()) setLists(dictionariesOf(value));
        },
        () => {
          if (alive.current && stillWanted()) onFailure?.();
        },
      );
    },
    run(command: string, args: Undo, done: () => void, failed: (error: unknown) => void) {
      if (busyNow.current) return;
      busyNow.current = true;
      setBusy(true);
      invokeCommand(command, args)
        .then(
          (value) => {
            if (!alive.current) return;
            setLists(dictionariesOf(value));
            done();
          },
          (error: unknown) => {
            if (alive.current) failed(error);
          },
        )
        .finally(() => {
          busyNow.current = false;
          if (alive.current) setBusy(false);
        });
    },
    add() {
      const typed = latest.current.word.trim();
      if (typed === '' || busyNow.current) return;
      ops.run(
        'add_user_dictionary_word',
        { lang: latest.current.lang, word: typed },
        () => {
          setWord('');
          setStatusKey('assistance.saved');
          setUndo(null);
        },
        (error) => {
          console.error('adding a word failed', errorText(error));
          setFailure('settings.dictionaryAddFailed', error);
        },
      );
    },
    remove(from: Lang, removed: string) {
      ops.run(
        'remove_user_dictionary_word',
        { lang: from, word: removed },
        () => {
          setUndo({ lang: from, word: removed });
          setStatusKey('assistance.removed');
        },
        (error) => {
          console.error('removing a word failed', errorText(error));
          setFailure('settings.dictionaryRemoveFailed', error);
        },
      );
    },
    reportLoadFailure() {
      setStatusKey('assistance.loadFailed');
    },
    restore() {
      const undone = latest.current.undo;
      if (!undone) return;
      ops.run(
        'add_user_dictionary_word',
        undone,
        () => {
          setUndo(null);
          setStatusKey('assistance.saved');
        },
        (error) => setFailure('settings.dictionaryAddFailed', error),
      );
    },
  }).current;

  return {
    lists,
    search,
    setSearch,
    lang,
    setLang,
    word,
    setWord,
    busy,
    status,
    undo,
    read: ops.read,
    add: ops.add,
    remove: ops.remove,
    restore: ops.restore,
    reportLoadFailure: ops.reportLoadFailure,
  };
}

function DictionaryColumn({
  title,
  lang,
  words,
  unreadable,
  foreignLines,
  textForm,
  search,
  busy,
  onRemove,
}: {
  title: string;
  lang: Lang;
  words: string[];
  unreadable: string | undefined;
  foreignLines: boolean;
  textForm: string | undefined;
  search: string;
  busy: boolean;
  onRemove: (lang: Lang, word: string) => void;
}) {
  const { t } = useI18n();
  const shown = shownWords(words, search);
  // A file that cannot be read is no empty dictionary: the column says so, with the system's words.
  const reason = unreadable === undefined ? null : dictionaryFailureOf(unreadable).detail;
  return (
    <div class="vn-dict-column flex min-w-0 flex-col gap-1" data-dict-column={lang}>
      <div class="vn-dict-column__head">
        <h3 class="vn-section-title">{title}</h3>
        <span class="vn-badge" data-count>
          {words.length}
        </span>
      </div>
      <div class="vn-dict-scroll dictionary-scroll window-no-drag" onPointerDownCapture={stopPointerPropagation}>
        {reason !== null ? (
          <div class="vn-alert-warning flex flex-col gap-1 text-xs" data-dict-unreadable={lang}>
            <p>{t('settings.dictionaries.columnUnreadable')}</p>
            <p class="font-mono text-[11px] [overflow-wrap:anywhere] opacity-80">{reason}</p>
          </div>
        ) : shown.length === 0 ? (
          <div class="vn-empty-state vn-empty-state--compact">{t('settings.dictionaries.noWords')}</div>
        ) : null}
        {shown.map((word, index) => (
          <div key={`${index}-${word}`} class="vn-dict-word flex items-center justify-between gap-2">
            <span class="truncate font-mono text-sm">{word}</span>
            <button
              type="button"
              class="vn-danger-btn"
              aria-label={`${t('assistance.forget')}: ${word}`}
              disabled={busy}
              onClick={() => onRemove(lang, word)}
              {...controlShield}
            >
              <Icon icon={trashIcon} size={12} />
            </button>
          </div>
        ))}
      </div>
      {foreignLines ? (
        <p class="vn-label-desc" data-dict-foreign={lang}>
          {t('settings.dictionaries.foreignLines')}
        </p>
      ) : null}
      {textForm !== undefined && reason === null ? (
        <p class="vn-label-desc" data-dict-text-form={lang}>
          {fillPlaceholders(t('settings.dictionaries.textForm'), { encoding: TEXT_FORM_NAMES[textForm] ?? textForm })}
        </p>
      ) : null}
      {shown.length === DICTIONARY_DISPLAY_LIMIT ? <p class="vn-label-desc">{t('settings.dictionaries.limitHint')}</p> : null}
    </div>
  );
}

/** The last message; a failure says why, and the system's own words (a file and its error) follow on a line of their own. */
function StatusLine({ status }: { status: DictionaryStatus | null }) {
  const { t } = useI18n();
  const failure = status?.failure;
  const reason = failure?.reasonKey ? t(failure.reasonKey) : failure && fileFailureText(failure.detail, t);
  const detail = failure?.reasonKey ? fileFailureText(failure.detail, t) : '';
  return (
    <div aria-live="polite" data-dict-status={failure ? 'failed' : status ? 'done' : ''}>
      <p class={failure ? 'vn-label-desc text-[var(--app-danger)]' : 'vn-label-desc'} data-dict-message>
        {status ? (reason ? `${t(status.key)}: ${reason}` : t(status.key)) : ''}
      </p>
      {detail ? (
        <p class="vn-label-desc font-mono text-[11px] [overflow-wrap:anywhere]" data-dict-detail>
          {detail}
        </p>
      ) : null}
    </div>
  );
}

export function DictionariesTab({ dictionaries }: { dictionaries: DictionaryState }) {
  const { t } = useI18n();
  const { search, setSearch, lang, setLang, word, setWord, busy, status, undo, add, remove, restore } = dictionaries;

  // The tab reads the words on entry and whenever the window gains the focus.
  useEffect(() => {
    let shown = true;
    const stillShown = () => shown;
    const read = () => dictionaries.read(stillShown, () => dictionaries.reportLoadFailure());
    read();
    let stop: (() => void) | undefined;
    void currentWindow.onFocusChanged((focused) => {
      if (focused) read();
    }).then((unlisten) => {
      if (shown) stop = unlisten;
      else unlisten();
    });
    return () => {
      shown = false;
      stop?.();
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  return (
    <>
      <fieldset disabled={busy} class="min-w-0">
        <SettingsSection icon={bookOpenIcon} title={t('assistance.learnedTitle')}>
          <div class="vn-panel vn-panel-pad vn-dict-panel">
            <div class="vn-hint-banner vn-hint-banner--compact">{t('assistance.learnedHint')}</div>
            <div class="vn-dict-add-row">
              <select class="vn-select" value={lang} data-dict-lang onChange={(event) => setLang((event.currentTarget as HTMLSelectElement).value as Lang)} {...controlShield}>
                <option value="ru">{t('settings.dictionaries.russian')}</option>
                <option value="en">{t('settings.dictionaries.english')}</option>
              </select>
              <input
                class="vn-select min-w-0"
                aria-label={t('assistance.keepWord')}
                placeholder={t(lang === 'ru' ? 'settings.dictionaries.newWordRu' : 'settings.dictionaries.newWordEn')}
                value={word}
                data-dict-word
                onInput={(event) => setWord((event.currentTarget as HTMLInputElement).value)}
                onKeyDown={(event) => {
                  if (event.key === 'Enter') add();
                }}
                {...controlShield}
              />
              <button type="button" class="vn-btn-primary px-3 py-1.5 text-xs" onClick={add} data-action="add-word" {...controlShield}>
                <Icon icon={plusIcon} size={14} />
                <span class="truncate">{t('assistance.keepWord')}</span>
              </button>
            </div>
            <label class="vn-search-bar vn-search-bar--compact">
              <Icon icon={searchIcon} size={14} />
              <input
                class="min-w-0 flex-1 bg-transparent text-xs outline-none"
                aria-label={t('settings.dictionaries.search')}
                placeholder={t('settings.dictionaries.search')}
                value={search}
                data-search="words"
                onInput={(event) => setSearch((event.currentTarget as HTMLInputElement).value)}
                {...controlShield}
              />
            </label>
            <div class="grid gap-2 md:grid-cols-2">
              <DictionaryColumn title={t('settings.dictionaries.russian')} lang="ru" words={dictionaries.lists.ru} unreadable={dictionaries.lists.unreadable.ru} foreignLines={dictionaries.lists.foreignLines.ru === true} textForm={dictionaries.lists.textForms.ru} search={search} busy={busy} onRemove={remove} />
              <DictionaryColumn title={t('settings.dictionaries.english')} lang="en" words={dictionaries.lists.en} unreadable={dictionaries.lists.unreadable.en} foreignLines={dictionaries.lists.foreignLines.en === true} textForm={dictionaries.lists.textForms.en} search={search} busy={busy} onRemove={remove} />
            </div>
          </div>
        </SettingsSection>
      </fieldset>
      <StatusLine status={status} />
      {undo ? (
        <button type="button" class="vn-btn-secondary self-start" disabled={busy} onClick={restore} data-action="undo" {...controlShield}>
          {t('assistance.undo')}
        </button>
      ) : null}
    </>
  );
}
