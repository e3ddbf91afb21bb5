import { defineConfig } from 'vite';
import tailwindcss from '@tailwindcss/vite';
import { resolve } from 'node:path';
import { desktopShortcutsPlugin } from './desktop_shortcuts_plugin';
import { keyTablePlugin } from './key_table_plugin';

const here = import.meta.dirname;

// Everything every page needs (runtime, text tables, icons, components,
// libraries, the style sheet) goes into one shared module; the two views that
// two entry documents share get a chunk each. The result is exactly ten files.
function chunkOf(id: string): string | undefined {
  const path = id.replaceAll('\\', '/');
  if (path.includes('/src/voice/')) return 'VoicePrompt';
  if (path.includes('/src/updates/')) return 'UpdatesPanel';
  if (path.includes('/node_modules/') || path.includes('/src/runtime/') || path.includes('/src/i18n/')
      || path.includes('/src/components/') || path.endsWith('/src/styles.css')) {
    return 'styles';
  }
  return undefined;
}

export default defineConfig({
  plugins: [tailwindcss(), keyTablePlugin(resolve(here, '..')), desktopShortcutsPlugin(resolve(here, '..'))],
  esbuild: { jsx: 'automatic', jsxImportSource: 'preact' },
  publicDir: false,
  server: { host: '127.0.0.1', port: 1420, strictPort: true },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    target: 'es2022',
    cssCodeSplit: false,
    modulePreload: { polyfill: false },
    reportCompressedSize: false,
    rollupOptions: {
      input: {
        main: resolve(here, 'index.html'),
        notice: resolve(here, 'notice.html'),
        voice: resolve(here, 'voice.html'),
      },
      output: {
        manualChunks: chunkOf,
        entryFileNames: 'assets/[name]-[hash].js',
        chunkFileNames: 'assets/[name]-[hash].js',
        // The one style sheet is the shared module's; name it after it.
        assetFileNames: (asset) =>
          asset.names.some((name) => name.endsWith('.css')) ? 'assets/styles-[hash][extname]' : 'assets/[name]-[hash][extname]',
      },
    },
  },
});
