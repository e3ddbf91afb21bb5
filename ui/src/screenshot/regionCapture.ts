// The capture state the back end hands the overlay, read defensively: the
// payload arrives from an event and a command, and anything malformed is
// treated as no capture rather than as a rectangle of NaNs.
import type { CaptureRect } from './overlayGeometry';

export interface RegionCapture {
  captureId: number;
  bounds: CaptureRect;
  scale: number;
}

const finite = (value: unknown): value is number => typeof value === 'number' && Number.isFinite(value);

export function regionCaptureOf(value: unknown): RegionCapture | undefined {
  if (value === null || typeof value !== 'object') return undefined;
  const record = value as Record<string, unknown>;
  const bounds = record.bounds as Record<string, unknown> | undefined;
  if (!finite(record.capture_id) || !bounds || typeof bounds !== 'object') return undefined;
  const { x, y, width, height } = bounds;
  if (!finite(x) || !finite(y) || !finite(width) || !finite(height) || width < 0 || height < 0) return undefined;
  const factor = record.window_scale_factor;
  return {
    captureId: record.capture_id,
    bounds: { x, y, width, height },
    scale: finite(factor) && factor > 0 ? factor : 1,
  };
}
