import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';

const dist = process.env.UI_DIST!;

function files(dir: string, prefix = ''): string[] {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name);
    return statSync(path).isDirectory() ? files(path, `${prefix}${name}/`) : [`${prefix}${name}`];
  });
}

const built = files(dist).sort();
const find = (pattern: RegExp) => built.filter((name) => pattern.test(name));

describe('the page build', () => {
  it('produces exactly the ten files of the asset store', () => {
    expect(built).toHaveLength(10);
    expect(find(/^(index|notice|voice)\.html$/)).toHaveLength(3);
    for (const chunk of ['main', 'notice', 'voice', 'VoicePrompt', 'UpdatesPanel', 'styles']) {
      expect(find(new RegExp(`^assets/${chunk}-[\\w-]+\\.js$`)), chunk).toHaveLength(1);
    }
    expect(find(/^assets\/styles-[\w-]+\.css$/)).toHaveLength(1);
  });

  it.each([
    ['index.html', 'Velutrin', 'main', ['styles', 'VoicePrompt', 'UpdatesPanel']],
    ['notice.html', 'Velutrin Notice', 'notice', ['styles', 'UpdatesPanel']],
    ['voice.html', 'Velutrin Voice', 'voice', ['styles', 'VoicePrompt']],
  ])('%s loads its script, preloads and the style sheet, all cross-origin', (document, title, script, preloads) => {
    const html = readFileSync(join(dist, document), 'utf8');
    expect(html).toContain('<html lang="en">');
    expect(html).toContain('<meta charset="UTF-8" />');
    expect(html).toContain('<meta name="viewport" content="width=device-width, initial-scale=1.0" />');
    expect(html).toContain(`<title>${title}</title>`);
    const tags = [...html.matchAll(/<(script|link)\b[^>]*>/g)].map((m) => m[0]);
    const names = tags.map((tag) => /(?:src|href)="\/(assets\/[^"]+)"/.exec(tag)?.[1] ?? '');
    expect(names.map((name) => name.replace(/-[\w-]+\.(js|css)$/, '.$1'))).toEqual([
      `assets/${script}.js`,
      ...preloads.map((chunk) => `assets/${chunk}.js`),
      'assets/styles.css',
    ]);
    for (const tag of tags) expect(tag).toContain('crossorigin');
    expect(tags[0]).toContain('type="module"');
    for (const name of names) expect(built).toContain(name);
  });

  it('keeps index.html with an empty app element and the two placeholders in the others', () => {
    expect(readFileSync(join(dist, 'index.html'), 'utf8')).toContain('<div id="app"></div>');
    const notice = readFileSync(join(dist, 'notice.html'), 'utf8');
    const voice = readFileSync(join(dist, 'voice.html'), 'utf8');
    expect(notice).toContain('<div class="notice-boot" aria-hidden="true">');
    expect(voice).toContain('<div class="voice-boot" aria-hidden="true">');
    for (const text of ['Velutrin', 'Loading voice window...', 'Preparing dictation controls and download status.']) {
      expect(voice).toContain(`>${text}<`);
    }
  });

  it('imports between scripts by relative path within assets/', () => {
    for (const name of find(/\.js$/)) {
      const code = readFileSync(join(dist, name), 'utf8');
      for (const match of code.matchAll(/from\s*"([^"]+)"/g)) expect(match[1], name).toMatch(/^\.\/[\w-]+\.js$/);
    }
  });
});
