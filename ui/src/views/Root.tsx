import { useEffect } from 'preact/hooks';
import { PendingView } from '../components/PendingView';
import { followAppTheme } from '../runtime/theme';
import { VoicePromptView } from '../voice/VoicePrompt';
import { SettingsPage } from '../settings/SettingsPage';
import { ScreenshotOverlay } from '../screenshot/ScreenshotOverlay';
import { ScreenshotEditor } from '../screenshot/editor/ScreenshotEditor';
import { HistoryPage } from '../history/HistoryPage';
import { EditorPage } from '../editor/EditorPage';
import { OnboardingPage } from '../onboarding/OnboardingPage';
import { CaptureIndicator } from './CaptureIndicator';
import { StartupIndicator } from './StartupIndicator';
import { viewForLabel } from './routes';

/** The root of the main page script: theme following, then the routed view. */
export function Root({ label }: { label: string }) {
  useEffect(() => followAppTheme(), []);
  const view = viewForLabel(label);
  switch (view) {
    case 'launcher_bridge':
      return null;
    case 'capture_indicator':
      return <CaptureIndicator />;
    case 'startup_indicator':
      return <StartupIndicator />;
    case 'voice_prompt':
    case 'voice_install_notice':
      return <VoicePromptView label={label} />;
    case 'settings':
      return <SettingsPage />;
    case 'screenshot_overlay':
      return <ScreenshotOverlay />;
    case 'screenshot_editor':
      return <ScreenshotEditor />;
    case 'history':
      return <HistoryPage />;
    case 'onboarding':
      return <OnboardingPage />;
    case 'editor':
      return <EditorPage windowLabel={label} />;
    default:
      return <PendingView view={view} windowLabel={label} />;
  }
}
