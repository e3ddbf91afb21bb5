import { useEffect } from 'preact/hooks';
import { invokeCommand } from '../runtime/bridge';
import { CaptureOrb } from './CaptureOrb';
import { useIndicatorWindow } from './indicatorWindow';

const READY_DELAY_MS = 40;

export function StartupIndicator() {
  useIndicatorWindow();
  useEffect(() => {
    const timer = setTimeout(() => {
      invokeCommand('startup_ui_ready').catch(() => undefined);
    }, READY_DELAY_MS);
    return () => clearTimeout(timer);
  }, []);
  return <CaptureOrb look="starting" />;
}
