import { useEffect, useMemo, useRef, useState } from 'preact/hooks';
import { Clipboard, Clock, FileText, Image as ImageGlyph, Search } from 'lucide';
import { Icon, icon } from '../components/Icon';
import { xIcon } from '../components/icons';
import { WindowTitleBar } from '../components/WindowTitleBar';
import { invokeCommand, listenEvent, subscription } from '../runtime/bridge';
import { startDragOnPointerDown } from '../runtime/drag';
import { formatDateTimeSystem } from '../runtime/format';
import { useI18n } from '../runtime/i18n';
import { safeImageSource } from '../runtime/imageSource';
import { currentWindow } from '../runtime/window';
import {
  entryAfterKey,
  filterEntries,
  highlightedEntry,
  listShareAt,
  pruneToIds,
  choiceAfterReload,
  type ClipboardEntry,
} from './historyList';

const clipboardIcon = icon('clipboard', Clipboard);
const clockIcon = icon('clock', Clock);
const textIcon = icon('file-text', FileText);
const imageIcon = icon('image', ImageGlyph);
const searchIcon = icon('search', Search);
const RELOAD_MS = 2500;
const NAVIGATION_KEYS = new Set(['ArrowDown', 'ArrowUp', 'Home', 'End']);

// In the system's own date and time format, as the user's other programs
// write dates, whatever the page's language.
function entryTime(timestamp: ClipboardEntry['timestamp']): string {
  const date = new Date(timestamp);
  return Number.isNaN(date.getTime()) ? '' : formatDateTimeSystem(date);
}

const hideHistory = () => invokeCommand('hide_app_window', { label: 'history' });

/** The clipboard history: search, look at, delete, and paste an entry back. */
export function HistoryPage() {
  const { t } = useI18n();
  const [entries, setEntries] = useState<ClipboardEntry[]>([]);
  // Only what the user picked (a click or a key); none means the newest entry.
  const [chosenId, setChosenId] = useState<string | null>(null);
  const [search, setSearch] = useState('');
  const [images, setImages] = useState<Map<string, string>>(() => new Map());
  const [failed, setFailed] = useState<Set<string>>(() => new Set());
  const [listShare, setListShare] = useState(70);
  const [dragging, setDragging] = useState(false);
  const [reloads, setReloads] = useState(0);
  // Why the saved history cannot be read, while it cannot: the list then
  // holds only what was copied since the start.
  const [unreadable, setUnreadable] = useState<string | null>(null);
  const searchRef = useRef<HTMLInputElement>(null);
  const bodyRef = useRef<HTMLDivElement>(null);
  const lastScrolled = useRef<string | null>(null);
  const mounted = useRef(true);

  const reload = useMemo(
    () => () => {
      invokeCommand<unknown>('get_clipboard_history_problem').then(
        (reason) => {
          if (mounted.current) setUnreadable(typeof reason === 'string' && reason !== '' ? reason : null);
        },
        () => undefined,
      );
      return invokeCommand<ClipboardEntry[]>('get_clipboard_history').then(
        (list) => {
          if (!mounted.current || !Array.isArray(list)) return;
          setEntries(list);
          setChosenId((current) => choiceAfterReload(list, current));
          setImages((cache) => pruneToIds(cache, list));
          setFailed((ids) => new Set([...ids].filter((id) => list.some((entry) => entry.id === id))));
          setReloads((n) => n + 1);
        },
        () => undefined,
      );
    },
    [],
  );

  useEffect(() => {
    mounted.current = true;
    void reload();
    const timer = setInterval(() => void reload(), RELOAD_MS);
    const stopRefresh = subscription(listenEvent('clipboard-history-refresh', () => void reload()));
    const stopFocus = subscription(
      currentWindow.onFocusChanged((focused) => {
        if (focused) void reload();
        else hideHistory().catch(() => undefined);
      }),
    );
    searchRef.current?.focus();
    return () => {
      mounted.current = false;
      clearInterval(timer);
      stopRefresh();
      stopFocus();
    };
  }, [reload]);

  const filtered = useMemo(() => filterEntries(entries, search), [entries, search]);
  const highlighted = highlightedEntry(filtered, chosenId);

  // Each pass asks for the listed images not yet loaded; an answer from an
  // older pass is dropped, the newer pass asks again.
  const pass = useRef(0);
  const imageIds = filtered.filter((entry) => entry.kind === 'image').map((entry) => entry.id);
  const imageKey = imageIds.join('\u0000');
  useEffect(() => {
    const mine = ++pass.current;
    for (const id of imageIds) {
      if (images.has(id)) continue;
      invokeCommand<string>('get_clipboard_image_data_url', { entryId: id }).then(
        (url) => {
          if (!mounted.current || pass.current !== mine) return;
          const source = typeof url === 'string' && url.startsWith('data:image/') ? safeImageSource(url) : '';
          if (source) {
            setImages((cache) => new Map(cache).set(id, source));
            setFailed((ids) => (ids.has(id) ? new Set([...ids].filter((other) => other !== id)) : ids));
          } else setFailed((ids) => new Set(ids).add(id));
        },
        () => {
          if (mounted.current && pass.current === mine) setFailed((ids) => new Set(ids).add(id));
        },
      );
    }
    // Only a new list (or a reload) starts a pass; the cache filling up does not.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [imageKey, reloads]);

  const paste = (entry: ClipboardEntry | null) => {
    if (entry) invokeCommand('select_clipboard_entry', { entryId: entry.id }).catch(() => undefined);
  };

  const remove = (entry: ClipboardEntry) => {
    invokeCommand('delete_clipboard_entry', { entryId: entry.id }).then(() => reload(), () => undefined);
  };

  // The window's key handler sees every key, also while the search field has the focus.
  const keys = useRef({ filtered, highlighted });
  keys.current = { filtered, highlighted };
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      const { filtered: list, highlighted: current } = keys.current;
      if (event.key === 'Escape') {
        event.preventDefault();
        event.stopPropagation();
        hideHistory().catch(() => currentWindow.hide().catch(() => undefined));
        return;
      }
      if (event.key === 'Enter') {
        if (!current) return;
        event.preventDefault();
        paste(current);
        return;
      }
      if (!NAVIGATION_KEYS.has(event.key)) return;
      event.preventDefault();
      const next = entryAfterKey(list, current, event.key);
      if (next) setChosenId(next.id);
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);

  useEffect(() => {
    const id = highlighted?.id ?? null;
    if (id === null || id === lastScrolled.current) return undefined;
    const frame = requestAnimationFrame(() => {
      document.querySelector(`[data-entry-id="${CSS.escape(id)}"]`)?.scrollIntoView({ block: 'nearest' });
      lastScrolled.current = id;
    });
    return () => cancelAnimationFrame(frame);
  }, [highlighted?.id]);

  useEffect(() => {
    if (!dragging) return undefined;
    const move = (event: MouseEvent) => {
      const box = bodyRef.current?.getBoundingClientRect();
      if (box) setListShare(listShareAt(event.clientY, box.top, box.height));
    };
    const stop = () => setDragging(false);
    window.addEventListener('mousemove', move);
    window.addEventListener('mouseup', stop);
    return () => {
      window.removeEventListener('mousemove', move);
      window.removeEventListener('mouseup', stop);
    };
  }, [dragging]);

  const clearSearch = () => {
    setSearch('');
    searchRef.current?.focus();
  };

  const thumbnail = (entry: ClipboardEntry) => {
    const source = images.get(entry.id);
    if (source) return <img src={source} alt={t('history.thumbnailAlt')} class="h-12 w-16 rounded object-cover" />;
    if (failed.has(entry.id)) {
      return (
        <span class="vn-text inline-flex h-12 w-16 items-center justify-center rounded border text-[10px]" style={{ borderColor: 'var(--app-danger)', color: 'var(--app-danger)' }}>
          {t('history.noPng')}
        </span>
      );
    }
    return <span class="vn-label-desc inline-flex h-12 w-16 items-center justify-center">{t('history.loading')}</span>;
  };

  const preview = () => {
    if (!highlighted) return <p class="vn-label-desc m-auto">{t('history.selectPreview')}</p>;
    if (highlighted.kind !== 'image') {
      return <textarea class="vn-textarea h-full w-full flex-1 resize-none p-3 font-mono text-xs" readOnly value={String(highlighted.content ?? '')} data-role="preview-text" />;
    }
    const source = images.get(highlighted.id);
    if (source) return <img src={source} alt={t('history.previewAlt')} class="m-auto max-h-full max-w-full object-contain" data-role="preview-image" />;
    if (failed.has(highlighted.id)) {
      return (
        <p class="m-auto text-sm" style={{ color: 'var(--app-danger)' }} data-role="preview-missing">
          {t('history.imageMissing')}
        </p>
      );
    }
    return <p class="vn-label-desc m-auto">{t('history.loadingPreview')}</p>;
  };

  return (
    <div class="vn-page flex h-full flex-col" data-view="history" onPointerDownCapture={startDragOnPointerDown}>
      <WindowTitleBar windowLabel="history" showMinimize>
        <span class="vn-icon-badge" style={{ width: '32px', height: '32px' }}>
          <Icon icon={clipboardIcon} size={16} />
        </span>
        <div class="relative min-w-0 flex-1" style={{ maxWidth: '420px' }}>
          <span class="vn-label-desc pointer-events-none absolute top-1/2 left-3 -translate-y-1/2" style={{ marginTop: 0 }}>
            <Icon icon={searchIcon} size={16} />
          </span>
          <input
            ref={searchRef}
            type="text"
            class="vn-history-search vn-text text-sm"
            placeholder={t('history.searchPlaceholder')}
            value={search}
            spellcheck={false}
            autofocus
            onInput={(event) => setSearch((event.currentTarget as HTMLInputElement).value)}
          />
          <button
            type="button"
            class="vn-history-search-clear"
            aria-label={t('history.clearSearch')}
            title={t('history.clearSearch')}
            disabled={search === ''}
            onClick={clearSearch}
          >
            <Icon icon={xIcon} size={14} />
          </button>
        </div>
      </WindowTitleBar>
      {unreadable !== null ? (
        <div class="vn-alert-warning mx-4 mt-2 flex flex-col gap-1 text-xs" role="status" data-role="history-unreadable">
          <strong>{t('history.unreadableTitle')}</strong>
          <p>{t('history.unreadableBody')}</p>
          <p class="font-mono text-[11px] [overflow-wrap:anywhere] opacity-80">{unreadable}</p>
        </div>
      ) : null}
      <div ref={bodyRef} class="flex min-h-0 flex-1 flex-col select-none" data-no-window-drag>
        <div class="flex flex-col overflow-y-auto" style={{ height: `${listShare}%`, minHeight: '260px' }} data-role="list">
          <div
            class="vn-section-title sticky top-0 z-10 grid items-center px-4 py-2 whitespace-nowrap"
            // Narrower tracking than other section titles: the headings sit in
            // fixed columns, and "VISTA PREVIA" must fit the 96 px one.
            style={{ gridTemplateColumns: '186px 108px 96px 1fr 36px', background: 'var(--app-surface)', letterSpacing: '0.08em' }}
          >
            <span>{t('history.time')}</span>
            <span>{t('history.type')}</span>
            <span>{t('history.preview')}</span>
            <span>{t('history.content')}</span>
            <span />
          </div>
          {filtered.length === 0 ? (
            <p class="vn-label-desc m-auto" data-role="no-entries">
              {t('history.noEntriesFound')}
            </p>
          ) : (
            filtered.map((entry) => {
              const image = entry.kind === 'image';
              return (
                <div
                  key={entry.id}
                  class={entry.id === highlighted?.id ? 'vn-history-row vn-history-row--selected' : 'vn-history-row'}
                  style={{ gridTemplateColumns: '186px 108px 96px 1fr 36px' }}
                  role="button"
                  tabIndex={0}
                  data-entry-id={entry.id}
                  onClick={() => setChosenId(entry.id)}
                  onDblClick={() => paste(entry)}
                >
                  <span class="vn-label-desc inline-flex items-center gap-1.5" style={{ marginTop: 0 }}>
                    <Icon icon={clockIcon} size={13} />
                    {entryTime(entry.timestamp)}
                  </span>
                  {/* The type column is 108 px: every language's word fits beside its icon. */}
                  <span class="vn-text inline-flex min-w-0 items-center gap-1 text-xs" title={t(image ? 'history.image' : 'history.text')}>
                    <Icon icon={image ? imageIcon : textIcon} size={13} class="shrink-0" />
                    <span class="truncate">{t(image ? 'history.image' : 'history.text')}</span>
                  </span>
                  {image ? (
                    <>
                      <span>{thumbnail(entry)}</span>
                      <span class="vn-text truncate text-xs">{String(entry.summary ?? '')}</span>
                    </>
                  ) : (
                    <span class="vn-text col-span-2 truncate text-xs">{String(entry.summary ?? '')}</span>
                  )}
                  <button
                    type="button"
                    class="vn-history-delete"
                    aria-label={t('history.deleteEntry')}
                    title={t('history.deleteEntry')}
                    onClick={(event) => {
                      event.stopPropagation();
                      remove(entry);
                    }}
                    onDblClick={(event) => event.stopPropagation()}
                  >
                    <Icon icon={xIcon} size={14} />
                  </button>
                </div>
              );
            })
          )}
        </div>
        <div
          class="shrink-0 cursor-row-resize"
          style={{ height: '16px', background: dragging ? 'color-mix(in srgb, var(--app-accent) 18%, transparent)' : undefined }}
          data-role="splitter"
          onMouseDown={(event) => {
            event.preventDefault();
            event.stopPropagation();
            setDragging(true);
          }}
        />
        <div class="flex min-h-0 flex-1 flex-col px-3 pb-3" style={{ minHeight: '160px' }} data-role="preview">
          {preview()}
        </div>
      </div>
    </div>
  );
}
