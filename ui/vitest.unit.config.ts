import { defineConfig } from 'vitest/config';
import { resolve } from 'node:path';
import { desktopShortcutsPlugin } from './desktop_shortcuts_plugin';
import { keyTablePlugin } from './key_table_plugin';

const here = import.meta.dirname;

// The page unit tables live beside the other tests, in tests/ui/unit.
export default defineConfig({
  plugins: [keyTablePlugin(resolve(here, '..')), desktopShortcutsPlugin(resolve(here, '..'))],
  esbuild: { jsx: 'automatic', jsxImportSource: 'preact' },
  resolve: { alias: { vitest: resolve(here, 'node_modules/vitest') } },
  server: { fs: { allow: [resolve(here, '..')] } },
  test: {
    root: resolve(here, '..'),
    include: ['tests/ui/unit/**/*.test.ts'],
    environment: 'node',
  },
});
