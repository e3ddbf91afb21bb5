// The icons of the shared module: every page may use these.
import { Download, Mic, Minus, Monitor, Moon, Sun, X } from 'lucide';
import { icon } from './Icon';

export const downloadIcon = icon('download', Download);
export const micIcon = icon('mic', Mic);
export const minusIcon = icon('minus', Minus);
export const xIcon = icon('x', X);
export const sunIcon = icon('sun', Sun);
export const moonIcon = icon('moon', Moon);
export const monitorIcon = icon('monitor', Monitor);
