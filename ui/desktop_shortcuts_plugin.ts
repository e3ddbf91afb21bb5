// The names of the desktop shortcuts, of what each one can be (works, taken
// by another program, ...) and of why a recorded chord is refused, generated
// when the pages are built from the program's own (src/input/
// served_shortcuts.h, src/hotkeys/chord_trial.h), whose answers use the same
// names. The pages import them as the module 'virtual:desktop-shortcuts'.
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import type { Plugin } from 'vite';

const MODULE = 'virtual:desktop-shortcuts';
const RESOLVED = `\0${MODULE}`;
const HEADER = 'src/input/served_shortcuts.h';
const TRIAL_HEADER = 'src/hotkeys/chord_trial.h';

export interface DesktopShortcutNames {
  shortcuts: string[];
  states: string[];
  refusals: string[];
}

function enumerators(text: string, name: string, file = HEADER): string[] {
  const body = new RegExp(`enum class ${name} : std::uint8_t \\{([^}]*)\\}`).exec(text)?.[1];
  if (body === undefined) throw new Error(`${file}: no enum ${name}`);
  const names = body
    .split('\n')
    .map((line) => line.replace(/\/\/.*$/, ''))
    .join(' ')
    .split(',')
    .map((part) => part.trim())
    .filter((part) => part !== '');
  if (names.some((part) => !/^\w+$/.test(part))) throw new Error(`${file}: cannot read enum ${name}`);
  return names;
}

/** Reads the C++ names; throws when they cannot be read, so a build never ships a partial list. */
export function readDesktopShortcutNames(sourceRoot: string): DesktopShortcutNames {
  const text = readFileSync(resolve(sourceRoot, HEADER), 'utf8');
  const trial = readFileSync(resolve(sourceRoot, TRIAL_HEADER), 'utf8');
  return {
    shortcuts: enumerators(text, 'DesktopShortcut'),
    states: enumerators(text, 'ShortcutState'),
    refusals: enumerators(trial, 'ChordRefusal', TRIAL_HEADER),
  };
}

export function desktopShortcutsPlugin(sourceRoot: string): Plugin {
  return {
    name: 'velutrin-desktop-shortcuts',
    resolveId: (id) => (id === MODULE ? RESOLVED : undefined),
    load(id) {
      if (id !== RESOLVED) return undefined;
      for (const file of [HEADER, TRIAL_HEADER]) this.addWatchFile(resolve(sourceRoot, file));
      const names = readDesktopShortcutNames(sourceRoot);
      const byName = (list: string[]) => Object.fromEntries(list.map((name) => [name, name]));
      return [
        `export const DESKTOP_SHORTCUTS = Object.freeze(${JSON.stringify(names.shortcuts)});`,
        `export const SHORTCUT_STATES = Object.freeze(${JSON.stringify(byName(names.states))});`,
        `export const CHORD_REFUSALS = Object.freeze(${JSON.stringify(byName(names.refusals))});`,
      ].join('\n');
    },
  };
}
