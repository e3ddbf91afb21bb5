// The icons of the settings page.
import {
  Activity,
  ArrowRightLeft,
  BookOpen,
  Camera,
  CircleCheck,
  Clipboard,
  Copy,
  Cpu,
  Eraser,
  FileText,
  FlaskConical,
  Keyboard,
  KeyRound,
  MousePointer,
  Plus,
  RefreshCw,
  Search,
  Shield,
  Trash2,
  TriangleAlert,
} from 'lucide';
import { icon } from '../components/Icon';

export const activityIcon = icon('activity', Activity);
export const arrowRightLeftIcon = icon('arrow-right-left', ArrowRightLeft);
export const bookOpenIcon = icon('book-open', BookOpen);
export const cameraIcon = icon('camera', Camera);
export const circleCheckIcon = icon('circle-check', CircleCheck);
export const clipboardIcon = icon('clipboard', Clipboard);
export const copyIcon = icon('copy', Copy);
export const eraserIcon = icon('eraser', Eraser);
export const fileTextIcon = icon('file-text', FileText);
export const cpuIcon = icon('cpu', Cpu);
export const flaskIcon = icon('flask-conical', FlaskConical);
export const keyboardIcon = icon('keyboard', Keyboard);
export const keyRoundIcon = icon('key-round', KeyRound);
export const mousePointerIcon = icon('mouse-pointer', MousePointer);
export const plusIcon = icon('plus', Plus);
export const refreshIcon = icon('refresh-cw', RefreshCw);
export const searchIcon = icon('search', Search);
export const shieldIcon = icon('shield', Shield);
export const trashIcon = icon('trash-2', Trash2);
export const triangleAlertIcon = icon('triangle-alert', TriangleAlert);
