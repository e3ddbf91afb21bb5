// The shared page module: everything every page script takes from one place.
import '../styles.css';

export { invokeCommand, listenEvent, subscription, errorText, ProgressChannel, type Unlisten } from './bridge';
export { toBytes } from './bytes';
export { safeImageSource } from './imageSource';
export { currentWindow, hideCurrentWindow, type SaveDialogOptions } from './window';
export { SUPPORTED_LOCALES, normalizeLocale, type Locale } from './locale';
export {
  I18nProvider,
  useI18n,
  useShownTextRetranslation,
  retranslateShownTexts,
  retranslateTemplate,
  translateKnownText,
  translatorFor,
  type I18nRecord,
} from './i18n';
export { lookupText, fillPlaceholders, type ShownTextEntry, type Translate } from './texts';
export { resolveTheme, applyTheme, followAppTheme, themePreferenceOf } from './theme';
export {
  EMPTY_HOTKEY,
  KEY_NAME_TO_VK,
  normalizeHotkey,
  hotkeyParts,
  formatHotkey,
  hasHotkey,
  hotkeyIdentity,
  hotkeyFromKeyboardEvent,
  hotkeyFromCaptured,
  isModifierKeyEvent,
  keyFromKeyboardEvent,
  vkKeyName,
  scanKeyName,
  type HotkeySpec,
  type CapturedHotkey,
} from './hotkeys';
export {
  NO_DRAG_SELECTOR,
  DRAG_REGION_ATTRIBUTE,
  DRAG_REGION_SELECTOR,
  startDragOnPointerDown,
  startDragInDragRegion,
  installDragRegions,
  stopPointerPropagation,
} from './drag';
export { writeGeneralPreference } from './preferences';
export { generalSettings, withGeneralKey } from './settings';
export { formatNumberSystem, formatNumberIn, formatDateTimeSystem, formatDateTimeIn } from './format';
export { Icon, icon, type IconDef } from '../components/Icon';
export * from '../components/icons';
export { WindowTitleBar } from '../components/WindowTitleBar';
export { LanguageSelect } from '../components/LanguageSelect';
export { ThemeSwitch } from '../components/ThemeSwitch';
export { mountPage } from './mount';
export { PendingView } from '../components/PendingView';
export { useShowOnFirstRender } from './showOnFirstRender';
