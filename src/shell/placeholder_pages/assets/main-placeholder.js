import { mountPlaceholder } from './styles-placeholder.js';
import './VoicePrompt-placeholder.js';
import './UpdatesPanel-placeholder.js';
mountPlaceholder('main');
