import { defineConfig } from 'vitest/config';
import { resolve } from 'node:path';

const here = import.meta.dirname;

// Page suites in Debian's Chromium against the built pages. `npm run test:e2e`
// builds them first, into UI_E2E_DIST when set (so a test run never rewrites
// the dist/ folder another build step is reading).
export default defineConfig({
  resolve: {
    alias: {
      vitest: resolve(here, 'node_modules/vitest'),
      'playwright-core': resolve(here, 'node_modules/playwright-core'),
    },
  },
  server: { fs: { allow: [resolve(here, '..')] } },
  test: {
    root: resolve(here, '..'),
    include: ['tests/ui/e2e/**/*.e2e.test.ts'],
    environment: 'node',
    testTimeout: 30_000,
    hookTimeout: 60_000,
    fileParallelism: false,
    env: { UI_DIST: resolve(process.env.UI_E2E_DIST ?? resolve(here, 'dist')) },
  },
});
