// The key table generated from the program's own (ui/key_table_plugin.ts).
declare module 'virtual:key-table' {
  /** A browser's key name (KeyboardEvent.key or .code) to its virtual-key number. */
  export const KEY_NAME_TO_VK: Readonly<Record<string, number>>;
  /** The names shown for the keys that have one. */
  export const VK_NAMES: Readonly<Record<number, string>>;
}
