// Image work in the page: decoding a tab's image, cutting out a crop, and
// rendering the finished picture (image and marks at full size) for copy
// and save.
import { normalise, type Selection } from '../overlayGeometry';
import type { Annotation } from './marks';
import { drawMark } from './markDrawing';
import { cropSize } from './tabEdits';

export function decodeImage(url: string): Promise<HTMLImageElement> {
  return new Promise((resolve, reject) => {
    const image = new Image();
    image.onload = () => resolve(image);
    image.onerror = () => reject(new Error('Failed to load image'));
    image.src = url;
  });
}

function canvasOf(width: number, height: number): { canvas: HTMLCanvasElement; g: CanvasRenderingContext2D } {
  const canvas = document.createElement('canvas');
  canvas.width = width;
  canvas.height = height;
  const g = canvas.getContext('2d');
  if (!g) throw new Error('Canvas unavailable');
  return { canvas, g };
}

async function decodeForExport(url: string): Promise<HTMLImageElement> {
  try {
    return await decodeImage(url);
  } catch {
    throw new Error('Failed to load image');
  }
}

/** The base64 of a data URL, without its prefix. */
export function base64Of(dataUrl: string): string {
  const comma = dataUrl.indexOf(',');
  return comma < 0 ? '' : dataUrl.slice(comma + 1);
}

/** The finished picture as base64 PNG: the image at its natural size with every mark at scale 1. */
export async function exportPng(url: string | undefined, marks: readonly Annotation[]): Promise<string> {
  if (!url) return '';
  const image = await decodeForExport(url);
  const { canvas, g } = canvasOf(image.naturalWidth, image.naturalHeight);
  g.drawImage(image, 0, 0);
  for (const mark of marks) drawMark(g, mark, 1);
  return base64Of(canvas.toDataURL('image/png'));
}

/** The image alone (no marks), as OCR reads it. */
export function imagePng(url: string): Promise<string> {
  return exportPng(url, []);
}

/** The crop rectangle cut out of the image, as a PNG data URL. */
export async function cropImage(url: string, rect: Selection): Promise<string> {
  const image = await decodeForExport(url);
  const box = normalise(rect);
  const size = cropSize(rect);
  const { canvas, g } = canvasOf(size.w, size.h);
  g.drawImage(image, box.left, box.top, box.width, box.height, 0, 0, size.w, size.h);
  return canvas.toDataURL('image/png');
}
