// The icons the screenshot editor draws, named as in the icon set.
import {
  ArrowRight,
  Check,
  Circle,
  Copy,
  Crop,
  Image as ImageGlyph,
  LoaderCircle,
  MousePointer2,
  ScanText,
  Square,
  Type,
  Undo2,
} from 'lucide';
import { icon } from '../../components/Icon';

export const imageIcon = icon('image', ImageGlyph);
export const selectIcon = icon('mouse-pointer-2', MousePointer2);
export const squareIcon = icon('square', Square);
export const circleIcon = icon('circle', Circle);
export const arrowIcon = icon('arrow-right', ArrowRight);
export const typeIcon = icon('type', Type);
export const cropIcon = icon('crop', Crop);
export const undoIcon = icon('undo-2', Undo2);
export const checkIcon = icon('check', Check);
export const scanTextIcon = icon('scan-text', ScanText);
export const loaderIcon = icon('loader-circle', LoaderCircle);
export const copyIcon = icon('copy', Copy);
