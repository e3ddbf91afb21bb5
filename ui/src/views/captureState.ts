export type CaptureOrbState = 'starting' | 'recording' | 'transcribing' | 'hidden';

/** Transcribing before starting before recording; nothing set is hidden. */
export function captureStateOf(status: unknown): CaptureOrbState {
  const s = status !== null && typeof status === 'object' ? (status as Record<string, unknown>) : {};
  if (s.transcribing === true) return 'transcribing';
  if (s.starting === true) return 'starting';
  if (s.recording === true) return 'recording';
  return 'hidden';
}

/**
 * Applies replies of numbered queries, skipping any reply older than one
 * already applied: overlapping polls cannot bring back an older state.
 */
export class LatestReplyGate {
  private issued = 0;
  private applied = 0;

  next(): number {
    this.issued += 1;
    return this.issued;
  }

  accept(query: number): boolean {
    if (query <= this.applied) return false;
    this.applied = query;
    return true;
  }
}
