import { PendingView } from '../components/PendingView';

/** The voice prompt and voice install notice (shared by two page scripts). */
export function VoicePromptView({ label }: { label: string }) {
  return <PendingView view={label} windowLabel={label} showPreferences={false} />;
}
