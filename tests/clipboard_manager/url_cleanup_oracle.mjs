// Runs every address of the corpus through the C++ clean-up (the probe given
// as the first argument) and through Node's URL and URLSearchParams, which
// follow the URL Standard, with the same cautions on top: a single token
// only, international host names left alone, no change when a kept
// parameter is not UTF-8, and the kept parameters left byte for byte. Exits 1 on the first disagreement.
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';

const [probe, corpusFile] = process.argv.slice(2);
const corpus = readFileSync(corpusFile, 'utf8');
const TRACKERS = new Set(['taid', 'gclid', 'dclid', 'yclid', '_hsmi', 'fbclid', 'gbraid', 'wbraid', 'igshid',
  'mc_cid', 'mc_eid', '_hsenc', 'msclkid', 'vero_id', 'link_source']);
const isTracker = (name) => {
  if (name === '') return false;
  const lower = name.replace(/[A-Z]/g, (c) => c.toLowerCase());
  return lower.startsWith('utm_') || TRACKERS.has(lower);
};
// The form decoding to bytes, to tell UTF-8 from legacy escapes.
const formBytes = (text) => {
  const plus = text.replace(/\+/g, ' ');
  const bytes = [];
  const raw = Buffer.from(plus, 'utf8');
  for (let i = 0; i < raw.length; i++) {
    const hex = String.fromCharCode(raw[i + 1] ?? 0, raw[i + 2] ?? 0);
    if (raw[i] === 0x25 && /^[0-9a-fA-F]{2}$/.test(hex)) { bytes.push(parseInt(hex, 16)); i += 2; }
    else bytes.push(raw[i]);
  }
  return Buffer.from(bytes);
};
const utf8 = new TextDecoder('utf-8', { fatal: true });
const isUtf8 = (buffer) => { try { utf8.decode(buffer); return true; } catch { return false; } };

function clean(text, trim) {
  let url;
  try { url = new URL(text); } catch { return null; }
  if (url.protocol !== 'http:' && url.protocol !== 'https:') return null;
  if (url.hostname.split('.').some((label) => label.startsWith('xn--'))) return null;
  const beforeFragment = url.href.split('#')[0];
  if (!beforeFragment.includes('?')) return null;  // no query; an empty one counts
  if (/[\s\x00-\x1f\x7f-\x9f]/u.test(text)) return null;
  if (trim) {
    url.search = '';
    return url.href === text ? null : url.href;
  }
  const rawQuery = beforeFragment.slice(beforeFragment.indexOf('?') + 1);
  const pairs = rawQuery.split('&').filter((s) => s !== '');
  let dropped = false;
  const kept = [];
  for (const pair of pairs) {
    const eq = pair.indexOf('=');
    const name = eq < 0 ? pair : pair.slice(0, eq);
    const value = eq < 0 ? '' : pair.slice(eq + 1);
    const nameBytes = formBytes(name);
    if (isTracker(nameBytes.toString('latin1'))) {
      dropped = true;
      continue;
    }
    if (!isUtf8(nameBytes) || !isUtf8(formBytes(value))) return null;
    kept.push(pair);
  }
  if (!dropped) return null;
  // The kept pairs as they were: the page reads its own query, which need
  // not be a form's.
  url.search = kept.join('&');
  return url.href === text ? null : url.href;
}

const output = execFileSync(probe, { input: corpus }).toString('utf8');
let failures = 0;
let lines = 0;
for (const line of output.split('\n')) {
  if (line === '') continue;
  const [mode, input, cleaned] = line.split('\t');
  const expected = clean(input, mode === 'trim') ?? '-';
  lines++;
  if (expected !== cleaned) {
    failures++;
    console.error(`${mode}: ${input}\n  ours:     ${cleaned}\n  standard: ${expected}`);
  }
}
console.log(`${lines} comparisons, ${failures} disagreements`);
process.exit(failures === 0 && lines > 0 ? 0 : 1);
