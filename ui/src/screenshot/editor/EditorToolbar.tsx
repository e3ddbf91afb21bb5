import { Icon, type IconDef } from '../../components/Icon';
import { minusIcon } from '../../components/icons';
import { useI18n } from '../../runtime/i18n';
import { arrowIcon, checkIcon, circleIcon, cropIcon, loaderIcon, scanTextIcon, selectIcon, squareIcon, typeIcon, undoIcon } from './editorIcons';
import { DRAWING_TOOLS, PALETTE, WIDTHS, type Tool } from './marks';

const TOOL_ICONS: Record<Exclude<Tool, 'textSelect'>, IconDef> = {
  select: selectIcon,
  rect: squareIcon,
  ellipse: circleIcon,
  arrow: arrowIcon,
  line: minusIcon,
  text: typeIcon,
};

export interface EditorToolbarProps {
  tool: Tool;
  color: string;
  strokeWidth: number;
  cropMode: boolean;
  cropping: boolean;
  applyDisabled: boolean;
  sizeBadge: string | undefined;
  sizeTooltip: string;
  undoDisabled: boolean;
  ocr: { disabled: boolean; running: boolean; tooltip: string };
  onTool: (tool: Tool) => void;
  onColor: (color: string) => void;
  onWidth: (width: number) => void;
  onCropToggle: () => void;
  onApply: () => void;
  onUndo: () => void;
  onOcr: () => void;
}

const ring = (on: boolean) => (on ? ' ring-2 ring-[var(--app-accent)]' : '');

/** Tools, colours, widths, crop, the size badge, then Undo and OCR at the right end. */
export function EditorToolbar(props: EditorToolbarProps) {
  const { t } = useI18n();
  const textMode = props.tool === 'textSelect';
  return (
    <div class="vn-screenshot-toolbar flex flex-wrap items-center gap-1.5" data-role="toolbar">
      {DRAWING_TOOLS.map((tool) => (
        <button
          key={tool}
          type="button"
          class={`vn-btn-secondary vn-screenshot-tool h-8 w-8 !p-0${ring(props.tool === tool)}`}
          style={textMode ? { opacity: 0.45 } : undefined}
          disabled={textMode}
          aria-pressed={props.tool === tool}
          aria-label={t(`screenshot.editor.tools.${tool}`)}
          title={t(`screenshot.editor.tools.${tool}`)}
          data-tool={tool}
          onClick={() => props.onTool(tool)}
        >
          <Icon icon={TOOL_ICONS[tool]} size={16} />
        </button>
      ))}
      <span class="mx-1 h-6 w-px bg-[var(--app-border)]" aria-hidden="true" />
      {PALETTE.map((color) => {
        const chosen = props.color === color;
        const label = `${t('screenshot.editor.color')}: ${color}`;
        return (
          <button
            key={color}
            type="button"
            class={`vn-screenshot-swatch inline-flex items-center justify-center rounded-full border border-[var(--app-border)]${ring(chosen)}`}
            style={{ background: color, width: chosen ? '26px' : '22px', height: chosen ? '26px' : '22px' }}
            aria-label={label}
            aria-pressed={chosen}
            title={label}
            data-color={color}
            onClick={() => props.onColor(color)}
          >
            {chosen && (
              <span style={{ color: color === '#ffffff' ? '#0f172a' : '#ffffff' }}>
                <Icon icon={checkIcon} size={14} strokeWidth={3} />
              </span>
            )}
          </button>
        );
      })}
      <span class="mx-1 h-6 w-px bg-[var(--app-border)]" aria-hidden="true" />
      {WIDTHS.map((width) => (
        <button
          key={width}
          type="button"
          class={`vn-btn-secondary h-8 min-w-8 !px-2${ring(props.strokeWidth === width)}`}
          title={t('screenshot.editor.strokeWidth')}
          aria-pressed={props.strokeWidth === width}
          data-width={width}
          onClick={() => props.onWidth(width)}
        >
          {width}
        </button>
      ))}
      <button
        type="button"
        class={`vn-btn-secondary h-8${ring(props.cropMode)}`}
        style={textMode ? { opacity: 0.45 } : undefined}
        disabled={textMode}
        aria-pressed={props.cropMode}
        title={t('screenshot.editor.crop')}
        aria-label={t('screenshot.editor.crop')}
        data-role="crop"
        onClick={props.onCropToggle}
      >
        <Icon icon={cropIcon} size={16} />
        <span class="vn-screenshot-tool-label">{t('screenshot.editor.crop')}</span>
      </button>
      {props.cropMode && (
        <button type="button" class="vn-btn-primary h-8 px-3 text-xs" disabled={props.applyDisabled} data-role="apply-crop" onClick={props.onApply}>
          <Icon icon={checkIcon} size={16} />
          {props.cropping ? t('screenshot.editor.cropping') : t('common.apply')}
        </button>
      )}
      {props.sizeBadge !== undefined && (
        <span class="vn-badge" aria-live="polite" title={props.sizeTooltip} data-role="size-badge">
          {props.sizeBadge}
        </span>
      )}
      {/* Undo and OCR stay together at the right end, also when the row wraps. */}
      <div class="ml-auto flex items-center gap-1.5">
        <button
          type="button"
          class="vn-btn-secondary h-8"
          disabled={props.undoDisabled}
          title={t('screenshot.editor.undo')}
          aria-label={t('screenshot.editor.undo')}
          data-role="undo"
          onClick={props.onUndo}
        >
          <Icon icon={undoIcon} size={16} />
          <span class="vn-screenshot-tool-label">{t('screenshot.editor.undo')}</span>
        </button>
        <button
          type="button"
          class={`vn-btn-secondary h-8${ring(textMode)}`}
          disabled={props.ocr.disabled}
          title={props.ocr.tooltip}
          aria-label={t('screenshot.editor.ocrSelectText')}
          aria-pressed={textMode}
          data-role="ocr"
          onClick={props.onOcr}
        >
          <Icon icon={props.ocr.running ? loaderIcon : scanTextIcon} size={16} class={props.ocr.running ? 'animate-spin' : undefined} />
          <span class="vn-screenshot-tool-label">{t('screenshot.editor.ocrSelectText')}</span>
        </button>
      </div>
    </div>
  );
}
