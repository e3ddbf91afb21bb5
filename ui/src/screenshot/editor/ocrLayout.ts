// Where the recognised lines sit on the picture: boxes for the canvas and
// blocks of selectable text laid over it.

export interface OcrRect {
  x: number;
  y: number;
  width: number;
  height: number;
}

export interface OcrWord {
  text: string;
  bounds?: OcrRect;
}

export interface OcrLine {
  text: string;
  bounds?: OcrRect;
  words?: OcrWord[];
}

export interface OcrResult {
  text: string;
  lines: OcrLine[];
}

const rectOf = (value: unknown): OcrRect | undefined => {
  if (value === null || typeof value !== 'object') return undefined;
  const { x, y, width, height } = value as Record<string, unknown>;
  const finite = [x, y, width, height].every((n) => typeof n === 'number' && Number.isFinite(n));
  return finite ? { x: x as number, y: y as number, width: width as number, height: height as number } : undefined;
};

/** The back end's answer read defensively; malformed lines and words are dropped. */
export function ocrResultOf(value: unknown): OcrResult {
  const record = value !== null && typeof value === 'object' ? (value as Record<string, unknown>) : {};
  const lines = Array.isArray(record.lines) ? record.lines : [];
  return {
    text: typeof record.text === 'string' ? record.text : '',
    lines: lines
      .filter((line): line is Record<string, unknown> => line !== null && typeof line === 'object')
      .map((line) => ({
        text: typeof line.text === 'string' ? line.text : '',
        bounds: rectOf(line.bounds),
        words: (Array.isArray(line.words) ? line.words : [])
          .filter((word): word is Record<string, unknown> => word !== null && typeof word === 'object')
          .map((word) => ({ text: typeof word.text === 'string' ? word.text : '', bounds: rectOf(word.bounds) })),
      })),
  };
}

/** A line's box: its own, else the smallest box around its words, else none. */
export function lineBox(line: OcrLine): OcrRect | undefined {
  if (line.bounds) return line.bounds;
  const boxes = (line.words ?? []).map((word) => word.bounds).filter((box): box is OcrRect => box !== undefined);
  if (boxes.length === 0) return undefined;
  const left = Math.min(...boxes.map((box) => box.x));
  const top = Math.min(...boxes.map((box) => box.y));
  const right = Math.max(...boxes.map((box) => box.x + box.width));
  const bottom = Math.max(...boxes.map((box) => box.y + box.height));
  return { x: left, y: top, width: right - left, height: bottom - top };
}

export function lineText(line: OcrLine): string {
  if (line.text.trim() !== '') return line.text;
  return (line.words ?? []).map((word) => word.text).join(' ');
}

export interface TextBlock {
  text: string;
  left: number;
  top: number;
  width: number;
  height: number;
  fontSize: number;
}

/** One block per line with a box, scaled by displayed width / image width. */
export function textBlocks(result: OcrResult | undefined, factor: number): TextBlock[] {
  if (!result) return [];
  const blocks: TextBlock[] = [];
  for (const line of result.lines) {
    const box = lineBox(line);
    if (!box) continue;
    const height = box.height * factor;
    blocks.push({
      text: lineText(line),
      left: box.x * factor,
      top: box.y * factor,
      width: box.width * factor,
      height,
      fontSize: Math.max(12, height * 0.85),
    });
  }
  return blocks;
}

/** The selected text as the clipboard gets it: plain blanks, trimmed. */
export function copiedSelection(selected: string): string {
  return selected.replace(/\u00a0/g, ' ').trim();
}

export function hasLines(result: OcrResult | undefined): boolean {
  return (result?.lines.length ?? 0) > 0;
}
