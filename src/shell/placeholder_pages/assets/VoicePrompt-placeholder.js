export const voicePrompt = 'placeholder';
