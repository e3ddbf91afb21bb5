import { useEffect, useState } from 'preact/hooks';
import { invokeCommand, listenEvent, subscription } from '../runtime/bridge';
import { CaptureOrb } from './CaptureOrb';
import { captureStateOf, LatestReplyGate, type CaptureOrbState } from './captureState';
import { useIndicatorWindow } from './indicatorWindow';

const POLL_MS = 100;

export function CaptureIndicator() {
  useIndicatorWindow();
  const [state, setState] = useState<CaptureOrbState>('starting');

  useEffect(() => {
    let mounted = true;
    const gate = new LatestReplyGate();
    const query = () => {
      const id = gate.next();
      invokeCommand('get_voice_status').then(
        (status) => {
          if (mounted && gate.accept(id)) setState(captureStateOf(status));
        },
        () => undefined, // a failed query keeps the last look
      );
    };
    query();
    const timer = setInterval(query, POLL_MS);
    const stop = subscription(listenEvent('voice-capture-indicator-state', () => query()));
    return () => {
      mounted = false;
      clearInterval(timer);
      stop();
    };
  }, []);

  const look = state === 'transcribing' ? 'transcribing' : state === 'starting' ? 'starting' : 'default';
  return <CaptureOrb look={look} />;
}
