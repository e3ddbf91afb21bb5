// The editor's drawing rules as tables: fitting, pointer conversion, the
// click mark, picking marks, crop geometry and the undo sequence.
import { describe, expect, it } from 'vitest';
import { newTab, type ScreenshotTab } from '../../../ui/src/screenshot/editor/editorTabs';
import { arrowHeadCorners } from '../../../ui/src/screenshot/editor/markDrawing';
import {
  clampCrop,
  cropDragTo,
  cropHit,
  finishMark,
  fitCanvas,
  markAt,
  movedMark,
  newAnnotationId,
  toImagePoint,
  type Annotation,
} from '../../../ui/src/screenshot/editor/marks';
import { copiedSelection, lineBox, textBlocks, ocrResultOf } from '../../../ui/src/screenshot/editor/ocrLayout';
import { addMark, croppedTab, deleteSelected, selectMark, undo, UNDO_LIMIT } from '../../../ui/src/screenshot/editor/tabEdits';

const image = { w: 400, h: 300 };
const mark = (id: string, x1: number, y1: number, x2: number, y2: number, kind: Annotation['kind'] = 'rect'): Annotation => ({
  id,
  kind,
  color: '#ef4444',
  strokeWidth: 4,
  x1,
  y1,
  x2,
  y2,
});
const tabWith = (...marks: Annotation[]): ScreenshotTab => ({
  ...newTab({ capture_id: 1, width: 400, height: 300, captured_at_ms: 0 }, 'blob:editor/1'),
  annotations: marks,
});

describe('fitting the image into the stage', () => {
  it.each([
    [{ width: 1000, height: 800 }, { w: 4000, h: 3000 }, { width: 1000, height: 750, scale: 0.25 }],
    [{ width: 1000, height: 800 }, { w: 300, h: 200 }, { width: 300, height: 200, scale: 1 }],
    [{ width: 500, height: 100 }, { w: 1000, h: 1000 }, { width: 100, height: 100, scale: 0.1 }],
    [{ width: 0, height: 0 }, { w: 50, h: 50 }, { width: 1, height: 1, scale: 0.02 }],
  ])('stage %o, image %o → %o', (stage, size, expected) => {
    expect(fitCanvas(stage, size)).toEqual(expected);
  });

  it('pointer offsets use the displayed size and stay on the image', () => {
    const displayed = { width: 200, height: 150 };
    expect(toImagePoint({ x: 100, y: 75 }, displayed, image)).toEqual({ x: 200, y: 150 });
    expect(toImagePoint({ x: -20, y: 400 }, displayed, image)).toEqual({ x: 0, y: 300 });
  });
});

describe('finishing a mark', () => {
  it.each([
    ['a click in the middle becomes 8 × 8 around it', mark('a', 100, 100, 100, 100), [96, 96, 104, 104]],
    ['a click at the top-left corner is cut to the image', mark('a', 0, 0, 0, 0), [0, 0, 4, 4]],
    ['a click at the bottom-right corner keeps at least 1 px', mark('a', 400, 300, 400, 300), [396, 296, 400, 300]],
    ['a drawn rectangle stays', mark('a', 10, 20, 50, 60), [10, 20, 50, 60]],
    ['a straight horizontal line stays straight', mark('a', 10, 20, 90, 20, 'line'), [10, 20, 90, 20]],
  ])('%s', (_what, drawn, points) => {
    const done = finishMark(drawn, image);
    expect([done.x1, done.y1, done.x2, done.y2]).toEqual(points);
  });

  it('ids read ann-<ms>-<seven base-36 characters>', () => {
    expect(newAnnotationId(1234)).toMatch(/^ann-1234-[0-9a-z]{7}$/);
  });

  it('an arrow head sits 30° either side of the shaft, max(10, 4w) behind the tip', () => {
    const [left, right] = arrowHeadCorners(mark('a', 0, 0, 100, 0, 'arrow'), 1);
    expect(left[0]).toBeCloseTo(100 - 16 * Math.cos(Math.PI / 6));
    expect(Math.abs(left[1])).toBeCloseTo(8);
    expect(right[1]).toBeCloseTo(-left[1]);
  });
});

describe('picking marks', () => {
  it('the mark drawn last wins where marks overlap; 6 px around counts', () => {
    const marks = [mark('under', 0, 0, 100, 100), mark('over', 50, 50, 150, 150)];
    expect(markAt(marks, { x: 75, y: 75 })?.id).toBe('over');
    expect(markAt(marks, { x: 20, y: 20 })?.id).toBe('under');
    expect(markAt(marks, { x: 156, y: 156 })?.id).toBe('over');
    expect(markAt(marks, { x: 157, y: 100 })).toBeUndefined();
  });

  it('a text label is hit within 160 × 40 of its start, whatever its length', () => {
    const label = { ...mark('t', 10, 10, 10, 10, 'text'), text: 'a' };
    expect(markAt([label], { x: 175, y: 55 })?.id).toBe('t');
    expect(markAt([label], { x: 177, y: 20 })).toBeUndefined();
  });

  it('moving puts the start point at the pointer minus the grab offset, past the edge too', () => {
    const moved = movedMark(mark('a', 10, 10, 30, 40), { x: 5, y: 5 }, { x: 20, y: 0 });
    expect([moved.x1, moved.y1, moved.x2, moved.y2]).toEqual([-15, 5, 5, 35]);
  });
});

describe('crop geometry', () => {
  it.each([
    ['kept inside the image', { x1: -20, y1: -10, x2: 100, y2: 50 }, { x1: 0, y1: 0, x2: 120, y2: 60 }],
    ['at least 8 × 8', { x1: 50, y1: 50, x2: 52, y2: 51 }, { x1: 50, y1: 50, x2: 58, y2: 58 }],
    ['crossed corners come top-left first', { x1: 100, y1: 90, x2: 20, y2: 10 }, { x1: 20, y1: 10, x2: 100, y2: 90 }],
    ['never larger than the image', { x1: -50, y1: 0, x2: 500, y2: 400 }, { x1: 0, y1: 0, x2: 400, y2: 300 }],
  ])('%s', (_what, rect, expected) => {
    expect(clampCrop(rect, image)).toEqual(expected);
  });

  it('handles win within 10 image pixels; a resize cannot shrink under 8 or leave the image', () => {
    const whole = { x1: 0, y1: 0, x2: 400, y2: 300 };
    expect(cropHit(whole, { x: 8, y: 9 })).toBe('nw');
    expect(cropHit(whole, { x: 200, y: 295 })).toBe('s');
    expect(cropHit(whole, { x: 200, y: 150 })).toBe('move');
    const shrink = cropDragTo({ kind: 'resize', start: { x: 400, y: 300 }, origin: whole, handle: 'se' }, { x: 2, y: 3 }, image);
    expect(shrink).toEqual({ x1: 0, y1: 0, x2: 8, y2: 8 });
    const pushed = cropDragTo(
      { kind: 'move', start: { x: 50, y: 50 }, origin: { x1: 10, y1: 10, x2: 110, y2: 60 } },
      { x: 900, y: 900 },
      image,
    );
    expect(pushed).toEqual({ x1: 300, y1: 250, x2: 400, y2: 300 });
  });
});

describe('undo', () => {
  it('a crop at 100,50 moves marks with it; undo restores the image, size and places', () => {
    const before = tabWith(mark('m', 150, 80, 200, 120));
    const cropped = croppedTab(before, { x1: 100, y1: 50, x2: 300, y2: 250 }, 'data:image/png;base64,CROP');
    expect(cropped.imageSize).toEqual({ w: 200, h: 200 });
    const moved = cropped.annotations[0];
    expect([moved.x1, moved.y1, moved.x2, moved.y2]).toEqual([50, 30, 100, 70]);
    const back = undo(cropped);
    expect(back.imageUrl).toBe('blob:editor/1');
    expect(back.imageSize).toEqual({ w: 400, h: 300 });
    expect(back.annotations).toEqual(before.annotations);
    expect(back.undoStack).toEqual([]);
  });

  it('the 51st step drops the oldest; 50 undos go back 50 changes', () => {
    let tab = tabWith();
    for (let i = 0; i < UNDO_LIMIT + 1; i += 1) tab = addMark(tab, mark(`m${i}`, i, i, i + 10, i + 10));
    expect(tab.undoStack).toHaveLength(UNDO_LIMIT);
    for (let i = 0; i < UNDO_LIMIT; i += 1) tab = undo(tab);
    expect(tab.annotations.map((one) => one.id)).toEqual(['m0']);
    expect(undo(tab)).toBe(tab);
  });

  it('selecting a mark is one undo step, and undo restores only the selection', () => {
    const drawn = addMark(tabWith(), mark('a', 0, 0, 10, 10));
    const deselected = { ...drawn, selectedId: undefined };
    const selected = selectMark(deselected, 'a');
    expect(selected.undoStack).toHaveLength(2);
    const back = undo(selected);
    expect(back.selectedId).toBeUndefined();
    expect(back.annotations).toEqual(selected.annotations);
  });

  it('deleting removes the selected mark as one step; a stale selection changes nothing', () => {
    const drawn = addMark(tabWith(mark('keep', 0, 0, 5, 5)), mark('gone', 10, 10, 20, 20));
    const after = deleteSelected(drawn);
    expect(after.annotations.map((one) => one.id)).toEqual(['keep']);
    expect(undo(after).annotations.map((one) => one.id)).toEqual(['keep', 'gone']);
    const stale = { ...drawn, selectedId: 'nothing' };
    expect(deleteSelected(stale)).toBe(stale);
  });
});

describe('OCR layout', () => {
  const result = ocrResultOf({
    text: 'Hello world\nSecond',
    lines: [
      { text: 'Hello world', bounds: { x: 10, y: 20, width: 100, height: 20 } },
      {
        text: ' ',
        words: [
          { text: 'Sec', bounds: { x: 10, y: 50, width: 30, height: 10 } },
          { text: 'ond', bounds: { x: 45, y: 48, width: 35, height: 14 } },
        ],
      },
      { text: 'no box at all', words: [] },
      'not a line',
    ],
  });

  it('a line without bounds takes its words’ union; without words it is not placed', () => {
    expect(lineBox(result.lines[1])).toEqual({ x: 10, y: 48, width: 70, height: 14 });
    expect(lineBox(result.lines[2])).toBeUndefined();
    const blocks = textBlocks(result, 2);
    expect(blocks.map((block) => block.text)).toEqual(['Hello world', 'Sec ond']);
    expect(blocks[0]).toMatchObject({ left: 20, top: 40, width: 200, height: 40, fontSize: 34 });
    expect(blocks[1].fontSize).toBeCloseTo(Math.max(12, 28 * 0.85));
  });

  it('copied text has plain blanks and no edges', () => {
    expect(copiedSelection('\u00a0 Hello\u00a0world\nSecond \n')).toBe('Hello world\nSecond');
    expect(copiedSelection(' \u00a0 ')).toBe('');
  });
});
