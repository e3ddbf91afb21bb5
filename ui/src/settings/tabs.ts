// The settings page's tabs, in sidebar order.
import type { IconDef } from '../components/Icon';
import { downloadIcon, micIcon } from '../components/icons';
import {
  activityIcon,
  arrowRightLeftIcon,
  bookOpenIcon,
  cameraIcon,
  clipboardIcon,
  flaskIcon,
  keyboardIcon,
  keyRoundIcon,
  mousePointerIcon,
  shieldIcon,
} from './icons';

export type TabId =
  | 'account'
  | 'general'
  | 'voice'
  | 'keyboard'
  | 'replacements'
  | 'text-replacements'
  | 'dictionaries'
  | 'mouse'
  | 'clipboard'
  | 'screenshots'
  | 'health'
  | 'tests'
  | 'updates';

export interface TabEntry {
  id: TabId;
  labelKey: string;
  icon: IconDef;
}

export const SETTINGS_TABS: readonly TabEntry[] = [
  { id: 'account', labelKey: 'settings.tabs.account', icon: keyRoundIcon },
  { id: 'general', labelKey: 'settings.tabs.general', icon: shieldIcon },
  { id: 'voice', labelKey: 'settings.tabs.voice', icon: micIcon },
  { id: 'keyboard', labelKey: 'settings.tabs.keyboard', icon: keyboardIcon },
  { id: 'replacements', labelKey: 'settings.tabs.replacements', icon: arrowRightLeftIcon },
  { id: 'text-replacements', labelKey: 'settings.tabs.textReplacements', icon: arrowRightLeftIcon },
  { id: 'dictionaries', labelKey: 'settings.tabs.dictionaries', icon: bookOpenIcon },
  { id: 'mouse', labelKey: 'settings.tabs.mouse', icon: mousePointerIcon },
  { id: 'clipboard', labelKey: 'settings.tabs.clipboard', icon: clipboardIcon },
  { id: 'screenshots', labelKey: 'settings.tabs.screenshots', icon: cameraIcon },
  { id: 'health', labelKey: 'settings.tabs.health', icon: activityIcon },
];

export const TESTS_TAB: TabEntry = { id: 'tests', labelKey: 'settings.tabs.tests', icon: flaskIcon };
export const UPDATES_TAB: TabEntry = { id: 'updates', labelKey: 'updates.title', icon: downloadIcon };

export const OPENING_TAB = 'general';

/** The tab shown for a requested id: the tests tab exists only while the debug log is on. */
export function shownTab(selected: string, testsVisible: boolean): string {
  return selected === 'tests' && !testsVisible ? OPENING_TAB : selected;
}
