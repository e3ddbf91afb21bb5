import { useEffect } from 'preact/hooks';
import { followAppTheme, mountPage, useShowOnFirstRender } from '../runtime';
import { VoicePromptView } from '../voice/VoicePrompt';

function VoiceRoot({ label }: { label: string }) {
  useEffect(() => followAppTheme(), []);
  useShowOnFirstRender();
  return <VoicePromptView label={label} />;
}

void mountPage((label) => <VoiceRoot label={label} />);
