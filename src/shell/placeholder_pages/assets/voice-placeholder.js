import { mountPlaceholder } from './styles-placeholder.js';
import './VoicePrompt-placeholder.js';
mountPlaceholder('voice');
