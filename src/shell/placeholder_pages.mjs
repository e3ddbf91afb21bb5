// Build step for builds without the pages' own packages (no Vite): makes the
// stand-in pages the program embeds instead. Each page is the entry document
// of ui/ itself (its title and loading skeleton come from there, so the two
// never drift apart) with the module it would load swapped for the stand-in
// script of src/shell/placeholder_pages/assets, which shows the window's
// label.
//   node placeholder_pages.mjs <ui folder> <stand-in assets folder> <output folder>
import { cpSync, mkdirSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

const [uiDir, assetsDir, outDir] = process.argv.slice(2);
if (!uiDir || !assetsDir || !outDir) {
  console.error('usage: placeholder_pages.mjs <ui folder> <stand-in assets folder> <output folder>');
  process.exit(2);
}

const entryScript = /<script type="module" src="\/src\/entries\/([A-Za-z]+)\.tsx"><\/script>/;
rmSync(outDir, { recursive: true, force: true });
mkdirSync(outDir, { recursive: true });
cpSync(assetsDir, join(outDir, 'assets'), { recursive: true });

const problems = [];
for (const name of readdirSync(uiDir).filter((file) => file.endsWith('.html')).sort()) {
  const page = readFileSync(join(uiDir, name), 'utf8');
  const match = page.match(entryScript);
  if (!match) {
    problems.push(`${name} loads no /src/entries/<name>.tsx module`);
    continue;
  }
  const standIn =
    `<script type="module" crossorigin src="/assets/${match[1]}-placeholder.js"></script>\n` +
    '    <link rel="stylesheet" crossorigin href="/assets/styles-placeholder.css">';
  writeFileSync(join(outDir, name), page.replace(entryScript, standIn));
}
if (problems.length > 0) {
  console.error('placeholder_pages: ' + problems.join('\n  '));
  process.exit(1);
}
