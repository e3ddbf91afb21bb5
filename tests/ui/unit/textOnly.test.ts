import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { describe, expect, it } from 'vitest';
import { safeImageSource } from '../../../ui/src/runtime/imageSource';

const sources = resolve(import.meta.dirname, '../../../ui/src');

function files(dir: string): string[] {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name);
    return statSync(path).isDirectory() ? files(path) : [path];
  });
}

// Ways to turn a string into markup or code inside a page.
const MARKUP_SINKS = [
  /innerHTML/,
  /outerHTML/,
  /insertAdjacentHTML/,
  /dangerouslySetInnerHTML/,
  /document\.write/,
  /createContextualFragment/,
  /DOMParser/,
  /srcdoc/,
  /\beval\s*\(/,
  /new\s+Function\s*\(/,
];

describe('pages render text only', () => {
  const all = files(sources).filter((path) => /\.(ts|tsx|html)$/.test(path));

  it('finds the page sources', () => {
    expect(all.length).toBeGreaterThan(10);
  });

  it.each(MARKUP_SINKS.map((sink) => [String(sink), sink] as const))('no source uses %s', (_name, sink) => {
    const offenders = all.filter((path) => sink.test(readFileSync(path, 'utf8')));
    expect(offenders).toEqual([]);
  });
});

describe('safeImageSource', () => {
  it.each([
    ['data:image/png;base64,iVBORw0KGgo=', 'data:image/png;base64,iVBORw0KGgo='],
    ['blob:http://app.localhost/1f0e', 'blob:http://app.localhost/1f0e'],
    ['DATA:IMAGE/JPEG;base64,AA==', 'DATA:IMAGE/JPEG;base64,AA=='],
    ['data:text/html,<script>alert(1)</script>', ''],
    ['data:image/svg+xml,<svg/>', 'data:image/svg+xml,<svg/>'],
    ['https://example.com/a.png', ''],
    ['file:///C:/a.png', ''],
    ['javascript:alert(1)', ''],
    ['', ''],
    [null, ''],
  ])('%j gives %j', (url, expected) => {
    expect(safeImageSource(url)).toBe(expected);
  });
});
