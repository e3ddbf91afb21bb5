// Painting marks on a 2D canvas, at the display scale on screen and at scale
// 1 in the exported image, so both show the same picture.
import { markBounds, type Annotation } from './marks';

export const LABEL_FONT_FAMILY = '"Segoe UI", system-ui, sans-serif';
const SELECTION_FRAME = 'rgba(56, 189, 248, 0.9)';
const SELECTION_GAP = 4;

export function arrowHeadLength(strokeWidth: number): number {
  return Math.max(10, strokeWidth * 4);
}

export function labelFontSize(strokeWidth: number): number {
  return Math.max(14, strokeWidth * 5);
}

/** The two back corners of an arrow head, ±30° from the shaft, L behind the tip. */
export function arrowHeadCorners(mark: Annotation, scale: number): Array<[number, number]> {
  const angle = Math.atan2(mark.y2 - mark.y1, mark.x2 - mark.x1);
  const length = arrowHeadLength(mark.strokeWidth) * scale;
  const tipX = mark.x2 * scale;
  const tipY = mark.y2 * scale;
  return [Math.PI / 6, -Math.PI / 6].map((spread) => [
    tipX - length * Math.cos(angle - spread),
    tipY - length * Math.sin(angle - spread),
  ]);
}

export function drawMark(g: CanvasRenderingContext2D, mark: Annotation, scale: number): void {
  const x1 = mark.x1 * scale;
  const y1 = mark.y1 * scale;
  const x2 = mark.x2 * scale;
  const y2 = mark.y2 * scale;
  g.save();
  g.strokeStyle = mark.color;
  g.fillStyle = mark.color;
  g.lineWidth = mark.strokeWidth * scale;
  g.lineCap = 'round';
  g.lineJoin = 'round';
  g.beginPath();
  switch (mark.kind) {
    case 'rect':
      g.rect(Math.min(x1, x2), Math.min(y1, y2), Math.abs(x2 - x1), Math.abs(y2 - y1));
      g.stroke();
      break;
    case 'ellipse':
      g.ellipse((x1 + x2) / 2, (y1 + y2) / 2, Math.max(1, Math.abs(x2 - x1) / 2), Math.max(1, Math.abs(y2 - y1) / 2), 0, 0, Math.PI * 2);
      g.stroke();
      break;
    case 'line':
    case 'arrow':
      g.moveTo(x1, y1);
      g.lineTo(x2, y2);
      g.stroke();
      if (mark.kind === 'arrow') {
        const [left, right] = arrowHeadCorners(mark, scale);
        g.beginPath();
        g.moveTo(x2, y2);
        g.lineTo(left[0], left[1]);
        g.lineTo(right[0], right[1]);
        g.closePath();
        g.fill();
      }
      break;
    case 'text': {
      // The label reaches the canvas only as text to paint, never as markup.
      const label = (mark.text ?? '').trim() || 'Text';
      g.font = `600 ${labelFontSize(mark.strokeWidth) * scale}px ${LABEL_FONT_FAMILY}`;
      g.textBaseline = 'top';
      g.fillText(label, x1, y1);
      break;
    }
  }
  g.restore();
}

export function drawSelectionFrame(g: CanvasRenderingContext2D, mark: Annotation, scale: number): void {
  const box = markBounds(mark);
  g.save();
  g.strokeStyle = SELECTION_FRAME;
  g.lineWidth = 1;
  g.setLineDash([4, 4]);
  g.strokeRect(
    box.left * scale - SELECTION_GAP,
    box.top * scale - SELECTION_GAP,
    (box.right - box.left) * scale + SELECTION_GAP * 2,
    (box.bottom - box.top) * scale + SELECTION_GAP * 2,
  );
  g.restore();
}
