import { describe, expect, it } from 'vitest';
import { resolve } from 'node:path';
import { readKeyTable } from '../../../ui/key_table_plugin';
import { KEY_NAME_TO_VK, vkKeyName } from '../../../ui/src/runtime/hotkeys';

// The pages' key table is the program's own, read from its C++ source.
describe('the generated key table', () => {
  const table = readKeyTable(resolve(import.meta.dirname, '../../..'));

  it.each([
    ['Escape', 27], ['Space', 32], [' ', 32], ['ArrowLeft', 37], ['PrintScreen', 44], ['Delete', 46],
  ])('maps the browser name %j to %i', (name, vk) => {
    expect(table.nameToVk[name]).toBe(vk);
    expect(KEY_NAME_TO_VK[name]).toBe(vk);
  });

  it('names every key it maps, as the pages show it', () => {
    for (const vk of Object.values(table.nameToVk)) expect(vkKeyName(vk)).toBe(table.vkNames[vk]);
    expect(table.vkNames[27]).toBe('Esc');
    expect(table.vkNames[34]).toBe('Page Down');
  });
});
