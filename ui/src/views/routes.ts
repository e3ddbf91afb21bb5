export type ViewName =
  | 'onboarding'
  | 'history'
  | 'settings'
  | 'capture_indicator'
  | 'startup_indicator'
  | 'voice_prompt'
  | 'voice_install_notice'
  | 'screenshot_overlay'
  | 'screenshot_editor'
  | 'launcher_bridge'
  | 'editor';

const ROUTED: ReadonlySet<string> = new Set([
  'onboarding',
  'history',
  'settings',
  'capture_indicator',
  'startup_indicator',
  'voice_prompt',
  'voice_install_notice',
  'screenshot_overlay',
  'screenshot_editor',
  'launcher_bridge',
]);

/** The view of a window, by its exact label; every other label gets the AI editor. */
export function viewForLabel(label: string): ViewName {
  return ROUTED.has(label) ? (label as ViewName) : 'editor';
}
