import { mountPlaceholder } from './styles-placeholder.js';
import './UpdatesPanel-placeholder.js';
mountPlaceholder('notice');
