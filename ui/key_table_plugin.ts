// The pages' key table, generated when the pages are built from the
// program's own table (src/input/key_names.h, with the key numbers of
// src/platform/input_types.h), so the two never drift apart. The pages import
// it as the module 'virtual:key-table'.
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import type { Plugin } from 'vite';

const MODULE = 'virtual:key-table';
const RESOLVED = `\0${MODULE}`;

export interface KeyTable {
  nameToVk: Record<string, number>;
  vkNames: Record<number, string>;
}

/** Reads the C++ table; throws when an entry cannot be read, so a build never ships a partial table. */
export function readKeyTable(sourceRoot: string): KeyTable {
  const types = readFileSync(resolve(sourceRoot, 'src/platform/input_types.h'), 'utf8');
  const numbers = new Map<string, number>();
  for (const [, name, value] of types.matchAll(/inline constexpr VirtualKey (\w+) = (0x[0-9A-Fa-f]+);/g)) {
    numbers.set(name, Number(value));
  }
  const names = readFileSync(resolve(sourceRoot, 'src/input/key_names.h'), 'utf8');
  const table: KeyTable = { nameToVk: {}, vkNames: {} };
  const entry = /KeyName\{platform::vk::(\w+), "([^"]*)", \{"([^"]*)", "([^"]*)"\}\}/g;
  for (const [, key, label, first, second] of names.matchAll(entry)) {
    const vk = numbers.get(key);
    if (vk === undefined) throw new Error(`key_names.h: no key number for vk::${key}`);
    table.vkNames[vk] = label;
    for (const browserName of [first, second]) if (browserName !== '') table.nameToVk[browserName] = vk;
  }
  if (Object.keys(table.vkNames).length === 0) throw new Error('key_names.h: no key names found');
  return table;
}

export function keyTablePlugin(sourceRoot: string): Plugin {
  return {
    name: 'velutrin-key-table',
    resolveId: (id) => (id === MODULE ? RESOLVED : undefined),
    load(id) {
      if (id !== RESOLVED) return undefined;
      for (const file of ['src/input/key_names.h', 'src/platform/input_types.h']) {
        this.addWatchFile(resolve(sourceRoot, file));
      }
      const table = readKeyTable(sourceRoot);
      return [
        `export const KEY_NAME_TO_VK = Object.freeze(${JSON.stringify(table.nameToVk)});`,
        `export const VK_NAMES = Object.freeze(${JSON.stringify(table.vkNames)});`,
      ].join('\n');
    },
  };
}
