// The AI editor's history card: the compact list of earlier results and the
// preview of one of them.
import { ArrowRightLeft, Ellipsis } from 'lucide';
import { Icon, icon } from '../components/Icon';
import { stopPointerPropagation } from '../runtime/drag';
import { formatDateTimeSystem } from '../runtime/format';
import type { Translate } from '../runtime/texts';
import type { EditorHistoryEntry } from './editorRules';

const historyIcon = icon('arrow-right-left', ArrowRightLeft);
const moreIcon = icon('ellipsis', Ellipsis);

// Controls must never start a window move.
const noDrag = { 'data-no-window-drag': '', onPointerDown: stopPointerPropagation };

function entryTime(timestamp: string): string {
  const date = new Date(timestamp);
  return Number.isNaN(date.getTime()) ? '' : formatDateTimeSystem(date);
}

export interface EditorHistoryActions {
  highlight: (id: string) => void;
  load: (entry: EditorHistoryEntry) => void;
  /** Opens the entry's preview, or closes it when it is the one open; `null` closes any. */
  toggleExpanded: (id: string | null) => void;
}

export interface EditorHistoryCardProps {
  t: Translate;
  history: readonly EditorHistoryEntry[];
  highlightedId: string | null;
  expandedId: string | null;
  /** Why the history file cannot be read (its results are then not listed), or null. */
  unreadable: string | null;
  actions: EditorHistoryActions;
}

/**
 * Rendered only when the history, the highlight, the preview or the language
 * changes (the page keeps the element while they stay): a keystroke in the
 * page's fields never walks a hundred rows.
 */
export function EditorHistoryCard({ t, history, highlightedId, expandedId, unreadable, actions }: EditorHistoryCardProps) {
  const expanded = history.find((entry) => entry.id === expandedId) ?? null;
  return (
    <section class="vn-editor-history-card">
      <h2 class="vn-section-title mb-1.5 flex items-center gap-1.5">
        <Icon icon={historyIcon} size={13} />
        {t('editor.history')}
      </h2>
      <div class="vn-editor-history-card__body min-h-0">
        {unreadable !== null ? (
          <div class="vn-alert-warning flex flex-col gap-1 text-xs" data-role="history-unreadable">
            <p>{t('editor.historyUnreadableCard')}</p>
            <p class="font-mono text-[11px] [overflow-wrap:anywhere] opacity-80">{unreadable}</p>
          </div>
        ) : history.length === 0 ? (
          <p class="vn-empty-state vn-empty-state--compact vn-history-empty" data-role="history-empty">
            {t('editor.statusHistoryEmpty')}
          </p>
        ) : (
          <div class="vn-history-list vn-history-list--five" {...noDrag}>
            {history.map((entry) => {
              const open = entry.id === expandedId;
              return (
                <div
                  key={entry.id}
                  class={`vn-history-item vn-history-row-compact${entry.id === highlightedId ? ' vn-history-item--active' : ''}`}
                  data-entry-id={entry.id}
                >
                  <button
                    type="button"
                    class="vn-history-load vn-history-load--compact"
                    onClick={() => actions.highlight(entry.id)}
                    onDblClick={() => actions.load(entry)}
                  >
                    <span class="vn-history-action">{entry.action}</span>
                    <span class="vn-history-meta">
                      {entry.language}
                      {' · '}
                      {entryTime(entry.timestamp)}
                    </span>
                    <span class="vn-history-preview vn-history-preview--line">{entry.preview}</span>
                  </button>
                  <button
                    type="button"
                    class={open ? 'vn-history-expand vn-history-expand--active' : 'vn-history-expand'}
                    aria-label={t(open ? 'common.close' : 'history.preview')}
                    title={t(open ? 'common.close' : 'history.preview')}
                    onClick={(event) => {
                      event.stopPropagation();
                      actions.highlight(entry.id);
                      actions.toggleExpanded(entry.id);
                    }}
                    onDblClick={(event) => event.stopPropagation()}
                  >
                    <Icon icon={moreIcon} size={14} />
                  </button>
                </div>
              );
            })}
          </div>
        )}
      </div>
      {expanded ? (
        <div class="vn-history-preview-card" data-no-window-drag>
          <div class="vn-history-preview-card__head">
            <span class="truncate">{expanded.action}</span>
            <button type="button" class="vn-history-preview-card__close" onClick={() => actions.toggleExpanded(null)} {...noDrag}>
              {t('common.close')}
            </button>
          </div>
          <div class="vn-history-preview-card__text">{expanded.text}</div>
        </div>
      ) : null}
    </section>
  );
}
