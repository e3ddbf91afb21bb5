import { describe, expect, it } from 'vitest';
import {
  desktopSize,
  dragTo,
  hintPlacement,
  hitTest,
  normalise,
  pageSizeOf,
  selectionOf,
  sizeTagTop,
  toCaptureRect,
  toolbarPlacement,
  type Box,
} from '../../../ui/src/screenshot/overlayGeometry';
import { regionCaptureOf } from '../../../ui/src/screenshot/regionCapture';

const box: Box = { left: 100, top: 100, width: 200, height: 100 };

describe('hitTest on a 200 × 100 selection at 100,100', () => {
  it.each([
    // corners, within 10 px both ways, win over the edges running into them
    [100, 100, 'nw'],
    [91, 91, 'nw'],
    [309, 95, 'ne'],
    [95, 208, 'sw'],
    [300, 200, 'se'],
    [310, 210, 'se'],
    // edges, within 10 px of the line and within its span
    [200, 92, 'n'],
    [200, 110, 'n'],
    [200, 195, 's'],
    [102, 150, 'w'],
    [305, 150, 'e'],
    // inside, clear of every edge
    [200, 150, 'move'],
    [111, 111, 'move'],
    // outside
    [89, 150, null],
    [200, 89, null],
    [311, 150, null],
    [89, 89, null],
    [200, 211, null],
  ] as const)('a press at %i,%i grabs %s', (x, y, hit) => {
    expect(hitTest(box, x, y)).toBe(hit);
  });

  it('a zero-size selection (a click) grabs its one point as the first corner', () => {
    expect(hitTest({ left: 50, top: 50, width: 0, height: 0 }, 55, 45)).toBe('nw');
  });
});

describe('dragging', () => {
  it('a new selection spans from the press to the pointer, and normalises to its top-left corner', () => {
    const drawn = dragTo({ kind: 'new', start: { x: 400, y: 300 } }, 100, 50);
    expect(normalise(drawn)).toEqual({ left: 100, top: 50, width: 300, height: 250 });
    expect(selectionOf(normalise(drawn))).toEqual({ x1: 100, y1: 50, x2: 400, y2: 300 });
  });

  it('a selection drawn from bottom right to top left, resized by its top-left handle, keeps its bottom-right corner', () => {
    const drawn = selectionOf(normalise(dragTo({ kind: 'new', start: { x: 400, y: 300 } }, 100, 50)));
    const resized = dragTo({ kind: 'resize', start: { x: 100, y: 50 }, origin: drawn, handle: 'nw' }, 150, 80);
    expect(normalise(resized)).toEqual({ left: 150, top: 80, width: 250, height: 220 });
  });

  it.each([
    ['n', 150, 20, { left: 100, top: 20, width: 200, height: 180 }],
    ['s', 150, 260, { left: 100, top: 100, width: 200, height: 160 }],
    ['e', 350, 150, { left: 100, top: 100, width: 250, height: 100 }],
    ['w', 120, 150, { left: 120, top: 100, width: 180, height: 100 }],
    ['ne', 320, 90, { left: 100, top: 90, width: 220, height: 110 }],
    ['sw', 90, 230, { left: 90, top: 100, width: 210, height: 130 }],
    // edges dragged past the opposite edge cross; the drawn form stays positive
    ['n', 150, 260, { left: 100, top: 200, width: 200, height: 60 }],
    ['w', 380, 150, { left: 300, top: 100, width: 80, height: 100 }],
    ['se', 40, 30, { left: 40, top: 30, width: 60, height: 70 }],
  ] as const)('the %s handle dragged to %i,%i gives %j', (handle, x, y, expected) => {
    const origin = selectionOf(box);
    const moved = dragTo({ kind: 'resize', start: { x: 0, y: 0 }, origin, handle }, x, y);
    expect(normalise(moved)).toEqual(expected);
  });

  it('moving shifts the whole selection by the pointer offset, also past the page edge', () => {
    const origin = selectionOf(box);
    const moved = dragTo({ kind: 'move', start: { x: 200, y: 150 }, origin }, 20, 10);
    expect(normalise(moved)).toEqual({ left: -80, top: -40, width: 200, height: 100 });
  });
});

describe('page selection to desktop rectangle', () => {
  const page = (width: number, height: number) => ({ width, height });
  it.each([
    [
      'a desktop left of the primary display, page as wide as the bounds',
      { left: 100, top: 40, width: 300, height: 200 },
      { x: -1920, y: 0, width: 3840, height: 1080 },
      page(3840, 1080),
      { x: -1820, y: 40, width: 300, height: 200 },
    ],
    [
      'a page of 1280 over bounds 2560 wide doubles every length',
      { left: 10, top: 20, width: 100, height: 50 },
      { x: 0, y: 0, width: 2560, height: 1440 },
      page(1280, 720),
      { x: 20, y: 40, width: 200, height: 100 },
    ],
    [
      'a display above the primary one, with rounding',
      { left: 33, top: 33, width: 33, height: 33 },
      { x: 0, y: -1000, width: 1000, height: 1000 },
      page(1500, 1500),
      { x: 22, y: -978, width: 22, height: 22 },
    ],
  ])('%s', (_name, selection, bounds, pageSize, expected) => {
    expect(toCaptureRect(selection, bounds, pageSize)).toEqual(expected);
  });

  it.each([
    [9, 200],
    [200, 9],
    [0, 0],
  ])('a %i × %i selection is too small and captures nothing', (width, height) => {
    expect(toCaptureRect({ left: 0, top: 0, width, height }, { x: 0, y: 0, width: 100, height: 100 }, page(100, 100))).toBe(
      'tooSmall',
    );
  });

  it('a tiny desktop still gives at least one pixel each way', () => {
    expect(toCaptureRect({ left: 0, top: 0, width: 10, height: 10 }, { x: 0, y: 0, width: 10, height: 10 }, page(1000, 1000))).toEqual({
      x: 0,
      y: 0,
      width: 1,
      height: 1,
    });
  });

  it('the size tag counts desktop pixels', () => {
    expect(desktopSize({ left: 0, top: 0, width: 100, height: 30 }, { width: 2560, height: 1440 }, page(1280, 720))).toEqual({
      width: 200,
      height: 60,
    });
  });

  it.each([
    ['measured', { width: 1280, height: 720 }, 2, { width: 1280, height: 720 }],
    ['not measured, scale 2', { width: 0, height: 0 }, 2, { width: 1280, height: 720 }],
    ['not measured, scale under 1 counts as 1', { width: 0, height: 0 }, 0.5, { width: 2560, height: 1440 }],
  ])('page size %s', (_name, measured, scale, expected) => {
    expect(pageSizeOf(measured, { width: 2560, height: 1440 }, scale)).toEqual(expected);
  });
});

describe('tool bar and size tag placement on a 1920 × 1080 page', () => {
  const page = { width: 1920, height: 1080 };
  it.each([
    ['below, right-aligned', { left: 500, top: 300, width: 400, height: 200 }, { left: 594, top: 514 }],
    ['kept inside the left edge', { left: 0, top: 300, width: 100, height: 100 }, { left: 14, top: 414 }],
    ['kept inside the right edge', { left: 1800, top: 300, width: 400, height: 100 }, { left: 1600, top: 414 }],
    ['above, near the bottom of the screen', { left: 500, top: 900, width: 400, height: 150 }, { left: 594, top: 848 }],
    ['inside near the bottom for the whole screen', { left: 0, top: 0, width: 1920, height: 1080 }, { left: 1600, top: 1028 }],
  ])('%s', (_name, selection, expected) => {
    expect(toolbarPlacement(selection, page)).toEqual(expected);
  });

  it('a bar measured wider than nominal still ends at the selection and stays inside the page', () => {
    expect(toolbarPlacement({ left: 500, top: 300, width: 400, height: 200 }, page, { width: 420, height: 40 })).toEqual({
      left: 480,
      top: 514,
    });
    expect(toolbarPlacement({ left: 1500, top: 300, width: 420, height: 200 }, page, { width: 420, height: 40 })).toEqual({
      left: 1486,
      top: 514,
    });
  });

  it.each([
    [100, 70],
    [38, 8],
    [0, 8],
  ])('a selection at top %i puts the size tag at %i', (top, expected) => {
    expect(sizeTagTop({ left: 0, top, width: 10, height: 10 })).toBe(expected);
  });

  it.each([
    ['the bar above takes the strip: the tag goes inside the frame', 848, 908],
    ['the bar below leaves the strip to the tag', 1064, 870],
  ])('%s', (_name, toolbarTop, expected) => {
    expect(sizeTagTop({ left: 500, top: 900, width: 400, height: 150 }, toolbarTop)).toBe(expected);
  });
});

describe('hintPlacement of a 300 × 60 hint on a 1280 × 720 page', () => {
  const hint = { width: 300, height: 60 };
  const page = { width: 1280, height: 720 };
  const tag = (left: number, top: number): Box => ({ left, top, width: 90, height: 26 });
  it.each([
    ['nothing to keep clear: top left', [], { left: 16, top: 16 }],
    ['a size tag far away: top left', [tag(600, 400)], { left: 16, top: 16 }],
    ['a size tag under the top-left corner: top right', [tag(20, 20)], { left: 964, top: 16 }],
    ['the tag top left and the bar top right: bottom left', [tag(20, 20), { left: 900, top: 30, width: 306, height: 38 }], { left: 16, top: 644 }],
    ['three corners taken: bottom right', [tag(20, 20), tag(1000, 20), tag(40, 660)], { left: 964, top: 644 }],
    ['every corner taken: top left', [tag(20, 20), tag(1000, 20), tag(40, 660), tag(1000, 660)], { left: 16, top: 16 }],
    ['touching is not covering', [tag(316, 16)], { left: 16, top: 16 }],
  ] as const)('%s', (_name, keepClear, expected) => {
    expect(hintPlacement(hint, keepClear, page)).toEqual(expected);
  });
});

describe('regionCaptureOf', () => {
  it.each([
    [{ capture_id: 3, bounds: { x: -1920, y: 0, width: 3840, height: 1080 }, window_scale_factor: 1.5 }, 1.5],
    [{ capture_id: 3, bounds: { x: -1920, y: 0, width: 3840, height: 1080 }, window_scale_factor: 0 }, 1],
    [{ capture_id: 3, bounds: { x: -1920, y: 0, width: 3840, height: 1080 } }, 1],
  ])('reads %j with scale %d', (payload, scale) => {
    expect(regionCaptureOf(payload)).toEqual({ captureId: 3, bounds: payload.bounds, scale });
  });

  it.each([null, 'x', {}, { capture_id: '3', bounds: { x: 0, y: 0, width: 1, height: 1 } }, { capture_id: 3, bounds: { x: 0, y: 0, width: -1, height: 1 } }])(
    'refuses %j',
    (payload) => {
      expect(regionCaptureOf(payload)).toBeUndefined();
    },
  );
});
