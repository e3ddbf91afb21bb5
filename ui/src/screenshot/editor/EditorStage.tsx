import { Fragment, type JSX } from 'preact';
import { useLayoutEffect, useRef } from 'preact/hooks';
import { Icon } from '../../components/Icon';
import { useI18n } from '../../runtime/i18n';
import { HANDLES, handlePoint, normalise, selectionOf, type DragOperation, type Selection } from '../overlayGeometry';
import type { ScreenshotTab } from './editorTabs';
import { drawMark, drawSelectionFrame } from './markDrawing';
import {
  cropDragTo,
  cropHit,
  cursorOfCropHit,
  finishMark,
  markAt,
  movedMark,
  newAnnotationId,
  toImagePoint,
  wholeImage,
  type Fit,
  type Point,
  type Tool,
} from './marks';
import { lineBox, textBlocks } from './ocrLayout';
import { loaderIcon } from './editorIcons';
import { addMark, replaceMark, selectMark } from './tabEdits';

const OCR_FILL = 'rgba(250, 204, 21, 0.16)';
const OCR_STROKE = 'rgba(234, 179, 8, 0.95)';

export interface CropState {
  rect: Selection | undefined;
  cursor: string;
}

export interface EditorStageProps {
  tab: ScreenshotTab;
  image: HTMLImageElement;
  fit: Fit;
  tool: Tool;
  color: string;
  strokeWidth: number;
  cropMode: boolean;
  crop: CropState;
  ocrRunning: boolean;
  onCrop: (crop: CropState) => void;
  /** Applies a change to the tab the stage shows. */
  onTab: (change: (tab: ScreenshotTab) => ScreenshotTab) => void;
  onTextCopy: () => void;
}

/** Where a pointer event is on an element, in image pixels of the tab's image. */
function imagePointOf(event: PointerEvent, element: Element, tab: ScreenshotTab): Point {
  const rect = element.getBoundingClientRect();
  return toImagePoint({ x: event.clientX - rect.left, y: event.clientY - rect.top }, rect, tab.imageSize);
}

/** The canvas with the image and its marks, the crop layer and the OCR text layer. */
export function EditorStage(props: EditorStageProps) {
  const { tab, image, fit, tool, cropMode, crop, ocrRunning } = props;
  const { t } = useI18n();
  const canvasRef = useRef<HTMLCanvasElement>(null);
  const moving = useRef<{ id: string; grab: Point } | undefined>(undefined);
  const cropDrag = useRef<DragOperation | undefined>(undefined);

  useLayoutEffect(() => {
    const canvas = canvasRef.current;
    const g = canvas?.getContext('2d');
    if (!canvas || !g) return;
    g.clearRect(0, 0, canvas.width, canvas.height);
    g.drawImage(image, 0, 0, canvas.width, canvas.height);
    for (const mark of tab.annotations) drawMark(g, mark, fit.scale);
    if (tab.draft) drawMark(g, tab.draft, fit.scale);
    const selected = tab.annotations.find((mark) => mark.id === tab.selectedId);
    if (selected) drawSelectionFrame(g, selected, fit.scale);
    if (tool === 'textSelect' && tab.ocrResult) {
      g.save();
      g.fillStyle = OCR_FILL;
      g.strokeStyle = OCR_STROKE;
      g.lineWidth = 1.25;
      for (const line of tab.ocrResult.lines) {
        const box = lineBox(line);
        if (!box) continue;
        const [x, y, w, h] = [box.x, box.y, box.width, box.height].map((n) => n * fit.scale);
        g.fillRect(x, y, w, h);
        g.strokeRect(x, y, w, h);
      }
      g.restore();
    }
  });

  const onPointerDown = (event: JSX.TargetedPointerEvent<HTMLCanvasElement>) => {
    if (event.button !== 0 || cropMode || tool === 'textSelect') return;
    const point = imagePointOf(event, event.currentTarget, tab);
    if (tool === 'select') {
      const hit = markAt(tab.annotations, point);
      if (!hit) {
        props.onTab((current) => ({ ...current, selectedId: undefined }));
        return;
      }
      props.onTab((current) => selectMark(current, hit.id));
      moving.current = { id: hit.id, grab: { x: point.x - hit.x1, y: point.y - hit.y1 } };
      event.currentTarget.setPointerCapture?.(event.pointerId);
      return;
    }
    const base = {
      id: newAnnotationId(Date.now()),
      color: props.color,
      strokeWidth: props.strokeWidth,
      x1: point.x,
      y1: point.y,
      x2: point.x,
      y2: point.y,
    };
    if (tool === 'text') {
      const answer = window.prompt(t('screenshot.editor.textPrompt'));
      const label = answer?.trim();
      if (!label) return;
      props.onTab((current) => addMark(current, { ...base, kind: 'text', text: label }));
      return;
    }
    event.currentTarget.setPointerCapture?.(event.pointerId);
    props.onTab((current) => ({ ...current, draft: { ...base, kind: tool } }));
  };

  const onPointerMove = (event: JSX.TargetedPointerEvent<HTMLCanvasElement>) => {
    const held = moving.current;
    if (!held && !tab.draft) return;
    const point = imagePointOf(event, event.currentTarget, tab);
    if (held) {
      props.onTab((current) => {
        const mark = current.annotations.find((one) => one.id === held.id);
        return mark ? replaceMark(current, movedMark(mark, point, held.grab)) : current;
      });
      return;
    }
    props.onTab((current) => (current.draft ? { ...current, draft: { ...current.draft, x2: point.x, y2: point.y } } : current));
  };

  const onPointerUp = (event: JSX.TargetedPointerEvent<HTMLCanvasElement>) => {
    if (event.currentTarget.hasPointerCapture?.(event.pointerId)) event.currentTarget.releasePointerCapture(event.pointerId);
    if (moving.current) {
      moving.current = undefined;
      return;
    }
    props.onTab((current) => {
      if (!current.draft) return current;
      // The undo step keeps the state without the half-drawn mark.
      return addMark({ ...current, draft: undefined }, finishMark(current.draft, current.imageSize));
    });
  };

  const cropPoint = (event: PointerEvent, element: Element) => imagePointOf(event, element, tab);
  const cropRect = crop.rect ?? wholeImage(tab.imageSize);

  const onCropDown = (event: JSX.TargetedPointerEvent<HTMLDivElement>) => {
    if (event.button !== 0) return;
    const point = cropPoint(event, event.currentTarget);
    const origin = selectionOf(normalise(cropRect));
    const hit = cropHit(cropRect, point);
    cropDrag.current =
      hit !== null && hit !== 'move'
        ? { kind: 'resize', start: point, origin, handle: hit }
        : { kind: 'move', start: point, origin };
    event.currentTarget.setPointerCapture?.(event.pointerId);
    props.onCrop({ rect: cropRect, cursor: cursorOfCropHit(hit) });
  };

  const onCropMove = (event: JSX.TargetedPointerEvent<HTMLDivElement>) => {
    const point = cropPoint(event, event.currentTarget);
    const operation = cropDrag.current;
    const rect = operation ? cropDragTo(operation, point, tab.imageSize) : cropRect;
    props.onCrop({ rect, cursor: cursorOfCropHit(cropHit(rect, point)) });
  };

  const onCropUp = (event: JSX.TargetedPointerEvent<HTMLDivElement>) => {
    if (event.currentTarget.hasPointerCapture?.(event.pointerId)) event.currentTarget.releasePointerCapture(event.pointerId);
    cropDrag.current = undefined;
    const point = cropPoint(event, event.currentTarget);
    props.onCrop({ rect: cropRect, cursor: cursorOfCropHit(cropHit(cropRect, point)) });
  };

  const box = normalise(cropRect);
  const shown = {
    left: box.left * fit.scale,
    top: box.top * fit.scale,
    width: box.width * fit.scale,
    height: box.height * fit.scale,
  };
  const blocks = tool === 'textSelect' ? textBlocks(tab.ocrResult, fit.scale) : [];
  const textLayer = useRef<HTMLDivElement>(null);
  // The layer's font is not the picture's: each line's text is stretched or
  // squeezed to its box, so the selectable text covers the text it reads.
  useLayoutEffect(() => {
    for (const text of textLayer.current?.querySelectorAll<HTMLElement>('.vn-screenshot-text-fit') ?? []) {
      const natural = text.offsetWidth;
      const room = text.parentElement?.clientWidth ?? 0;
      text.style.transform = natural > 0 && room > 0 ? `scaleX(${room / natural})` : '';
    }
  });

  return (
    <div class="relative shrink-0" style={{ width: `${fit.width}px`, height: `${fit.height}px` }} data-role="canvas-frame">
      <canvas
        ref={canvasRef}
        class="vn-screenshot-canvas block"
        width={fit.width}
        height={fit.height}
        aria-label={t('screenshot.editor.previewAlt')}
        style={{
          width: `${fit.width}px`,
          height: `${fit.height}px`,
          cursor: tool === 'textSelect' ? 'text' : 'crosshair',
          pointerEvents: tool === 'textSelect' || cropMode ? 'none' : 'auto',
          touchAction: 'none',
        }}
        onPointerDown={onPointerDown}
        onPointerMove={onPointerMove}
        onPointerUp={onPointerUp}
        onPointerCancel={onPointerUp}
      />
      {cropMode && (
        <div
          class="vn-screenshot-crop-layer absolute inset-0 overflow-hidden"
          style={{ cursor: crop.cursor, touchAction: 'none' }}
          onPointerDown={onCropDown}
          onPointerMove={onCropMove}
          onPointerUp={onCropUp}
          onPointerCancel={onCropUp}
        >
          <div
            class="vn-screenshot-crop-rect pointer-events-none absolute"
            style={{ left: `${shown.left}px`, top: `${shown.top}px`, width: `${shown.width}px`, height: `${shown.height}px` }}
          />
          {HANDLES.map((handle) => {
            const at = handlePoint(shown, handle);
            return (
              <div
                key={handle}
                class="vn-screenshot-crop-handle"
                data-handle={handle}
                style={{ left: `${at.x}px`, top: `${at.y}px`, cursor: `${handle}-resize` }}
              />
            );
          })}
        </div>
      )}
      {blocks.length > 0 && (
        <div
          ref={textLayer}
          class="vn-screenshot-text-layer absolute inset-0 select-text"
          style={{ cursor: 'text' }}
          onMouseUp={props.onTextCopy}
        >
          {/* The line breaks between blocks keep lines apart in a copied
              selection; absolutely placed blocks alone run together. */}
          {blocks.map((block, index) => (
            <Fragment key={index}>
              {index > 0 && <br />}
              <div
                class="vn-screenshot-text-block"
                style={{
                  left: `${block.left}px`,
                  top: `${block.top}px`,
                  width: `${block.width}px`,
                  height: `${block.height}px`,
                  fontSize: `${block.fontSize}px`,
                }}
              >
                <span class="vn-screenshot-text-fit">{block.text}</span>
              </div>
            </Fragment>
          ))}
        </div>
      )}
      {ocrRunning && (
        <div class="vn-screenshot-ocr-dim absolute inset-0 flex items-center justify-center gap-2" role="status">
          <Icon icon={loaderIcon} size={20} class="animate-spin text-amber-400" />
          <span class="text-sm font-semibold text-white">{t('screenshot.editor.ocrRunning')}</span>
        </div>
      )}
    </div>
  );
}
