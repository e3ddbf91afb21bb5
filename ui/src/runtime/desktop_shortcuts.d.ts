// The desktop shortcuts' names, generated from the program's own (ui/desktop_shortcuts_plugin.ts).
declare module 'virtual:desktop-shortcuts' {
  /** The shortcuts the status answer reports, by the settings fields' names. */
  export const DESKTOP_SHORTCUTS: readonly string[];
  /** What a shortcut can be: off, works, taken (another program holds it), unsupported (only a keyboard hook could match it). */
  export const SHORTCUT_STATES: Readonly<Record<'off' | 'works' | 'taken' | 'unsupported', string>>;
  /** Why a recorded chord is refused: only Alt with one key here, a kind the desktop cannot take, held by another program. */
  export const CHORD_REFUSALS: Readonly<Record<'alt_with_one_key_only' | 'kind' | 'held_elsewhere', string>>;
}
