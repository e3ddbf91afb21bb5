// The clipboard history page in Chromium against a scripted host: search,
// keys, paste, delete, the splitter, images, and its screenshots.
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { cutTexts } from './cutTexts';
import { defaultScript, eventually, screenshotFolder, StandInHost, usePageBrowser, type Script } from './standInHost';

const shots = screenshotFolder();
const { openPage } = usePageBrowser();

// A 1x1 PNG.
const PNG = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==';

const ENTRIES = [
  { id: 'a', timestamp: '2026-12-17T08:00:00Z', kind: 'text', content: 'Hello abc world', summary: 'Hello abc world' },
  { id: 'b"]', timestamp: '2026-12-17T07:59:00Z', kind: 'text', content: '<script>alert(1)</script>', summary: '<script>alert(1)</script>' },
  { id: 'c', timestamp: '2026-12-17T07:58:00Z', kind: 'image', content: '', summary: 'Image 1×1' },
  { id: 'd', timestamp: '2026-12-17T07:57:00Z', kind: 'text', content: 'nospace', summary: 'nospace' },
];

function historyScript(entries = ENTRIES, general: Record<string, unknown> = {}): Script {
  return {
    ...defaultScript(general),
    get_clipboard_history: { value: entries },
    get_clipboard_image_data_url: ({ entryId }) => (entryId === 'c' ? { value: PNG } : { error: 'gone' }),
    select_clipboard_entry: { value: null },
    delete_clipboard_entry: { value: null },
  };
}

async function openHistory(script: Script = historyScript(), dark = false) {
  const host = await openPage('history', script, { viewport: { width: 900, height: 640 }, dark });
  await host.page.locator('.vn-history-row').first().waitFor();
  return host;
}

const selectedId = (host: StandInHost) => host.page.locator('.vn-history-row--selected').getAttribute('data-entry-id');
const rowIds = (host: StandInHost) => host.page.locator('.vn-history-row').evaluateAll((rows) => rows.map((row) => row.getAttribute('data-entry-id')));

describe('the clipboard history', () => {
  it('search hides the selected entry: the first remaining one is highlighted and Enter pastes it', async () => {
    const host = await openHistory();
    await host.page.keyboard.press('ArrowDown');
    await eventually(async () => (await selectedId(host)) === 'b"]', 'second selected');
    await host.page.locator('.vn-history-search').fill('ABC');
    await eventually(async () => JSON.stringify(await rowIds(host)) === '["a"]', 'only "abc"');
    expect(await selectedId(host)).toBe('a');
    await host.page.keyboard.press('Enter');
    await eventually(() => host.callsOf('select_clipboard_entry').length === 1, 'paste');
    expect(host.callsOf('select_clipboard_entry')[0].args).toEqual({ entryId: 'a' });
    // A single space finds only entries holding one.
    await host.page.locator('.vn-history-search').fill(' ');
    await eventually(async () => JSON.stringify(await rowIds(host)) === '["a","c"]', 'entries with a space');
    expect(host.pageErrors).toEqual([]);
  });

  it('a highlight the page chose follows the newest entry, across reloads and hiding; Enter pastes the newest', async () => {
    const host = await openHistory();
    expect(await selectedId(host)).toBe('a');
    // Copies arrive while the window shows, then while it is hidden.
    host.setAnswer('get_clipboard_history', { value: [{ ...ENTRIES[0], id: 'n1', content: 'newer', summary: 'newer' }, ...ENTRIES] });
    await host.emit('clipboard-history-refresh', null);
    await eventually(async () => (await rowIds(host))[0] === 'n1', 'the new entry listed');
    await eventually(async () => (await selectedId(host)) === 'n1', 'the highlight on the newest');
    await host.page.evaluate(() => window.dispatchEvent(new Event('blur')));
    await eventually(() => host.callsOf('hide_app_window').length === 1, 'hidden');
    host.setAnswer('get_clipboard_history', { value: [{ ...ENTRIES[0], id: 'n2', content: 'newest', summary: 'newest' }, { ...ENTRIES[0], id: 'n1' }, ...ENTRIES] });
    await host.page.evaluate(() => window.dispatchEvent(new Event('focus')));
    await eventually(async () => (await rowIds(host))[0] === 'n2', 'the newest listed on showing');
    expect(await selectedId(host)).toBe('n2');
    await host.page.keyboard.press('Enter');
    await eventually(() => host.callsOf('select_clipboard_entry').length === 1, 'paste');
    expect(host.callsOf('select_clipboard_entry')[0].args).toEqual({ entryId: 'n2' });
  });

  it('an entry the user chose stays highlighted when newer ones arrive, until it is gone', async () => {
    const host = await openHistory();
    await host.page.locator('[data-entry-id="c"]').click();
    await eventually(async () => (await selectedId(host)) === 'c', 'chosen');
    host.setAnswer('get_clipboard_history', { value: [{ ...ENTRIES[0], id: 'n1', content: 'newer', summary: 'newer' }, ...ENTRIES] });
    await host.emit('clipboard-history-refresh', null);
    await eventually(async () => (await rowIds(host))[0] === 'n1', 'the new entry listed');
    expect(await selectedId(host)).toBe('c');
    // The chosen entry leaves the history: the highlight goes back to the newest and follows it.
    host.setAnswer('get_clipboard_history', { value: [{ ...ENTRIES[0], id: 'n1' }, ...ENTRIES.filter((entry) => entry.id !== 'c')] });
    await host.emit('clipboard-history-refresh', null);
    await eventually(async () => (await selectedId(host)) === 'n1', 'back on the newest');
    host.setAnswer('get_clipboard_history', { value: [{ ...ENTRIES[0], id: 'n2' }, { ...ENTRIES[0], id: 'n1' }, ...ENTRIES.filter((entry) => entry.id !== 'c')] });
    await host.emit('clipboard-history-refresh', null);
    await eventually(async () => (await selectedId(host)) === 'n2', 'following the newest again');
  });

  it('with no match the keys do nothing and the empty text shows', async () => {
    const host = await openHistory();
    await host.page.locator('.vn-history-search').fill('zzz');
    await host.page.locator('[data-role="no-entries"]').waitFor();
    expect(await host.page.locator('[data-role="no-entries"]').innerText()).toBe('No entries found');
    for (const key of ['Enter', 'ArrowDown', 'ArrowUp', 'Home', 'End']) await host.page.keyboard.press(key);
    expect(host.callsOf('select_clipboard_entry')).toHaveLength(0);
    expect(await host.page.locator('.vn-history-search').inputValue()).toBe('zzz');
  });

  it('arrows stay at both ends; Home and End jump; an id with quotes and brackets scrolls without an error', async () => {
    const host = await openHistory();
    await host.page.keyboard.press('ArrowUp');
    expect(await selectedId(host)).toBe('a');
    await host.page.keyboard.press('End');
    await eventually(async () => (await selectedId(host)) === 'd', 'last');
    await host.page.keyboard.press('ArrowDown');
    expect(await selectedId(host)).toBe('d');
    await host.page.keyboard.press('Home');
    await host.page.keyboard.press('ArrowDown');
    await eventually(async () => (await selectedId(host)) === 'b"]', 'the odd id');
    // Entry text is shown as text: the script tag is in the preview, not run.
    expect(await host.page.locator('[data-role="preview-text"]').inputValue()).toBe('<script>alert(1)</script>');
    expect(await host.page.locator('.vn-history-row script').count()).toBe(0);
    await new Promise((resolve) => setTimeout(resolve, 50));
    expect(host.pageErrors).toEqual([]);
  });

  it('delete neither selects nor pastes, reloads, and the first entry is then selected', async () => {
    const host = await openHistory();
    await host.page.keyboard.press('ArrowDown');
    await eventually(async () => (await selectedId(host)) === 'b"]', 'second selected');
    host.setAnswer('get_clipboard_history', { value: ENTRIES.filter((entry) => entry.id !== 'b"]') });
    await host.page.locator('[data-entry-id="b\\"]"] .vn-history-delete').click();
    await eventually(async () => JSON.stringify(await rowIds(host)) === '["a","c","d"]', 'reloaded');
    expect(host.callsOf('delete_clipboard_entry').map((call) => call.args)).toEqual([{ entryId: 'b"]' }]);
    // Pressing delete twice quickly never pastes.
    host.setAnswer('delete_clipboard_entry', { error: 'locked' });
    await host.page.locator('[data-entry-id="d"] .vn-history-delete').dblclick();
    await eventually(() => host.callsOf('delete_clipboard_entry').length === 3, 'two more deletes');
    expect(host.callsOf('select_clipboard_entry')).toHaveLength(0);
    expect(await selectedId(host)).toBe('a');
  });

  it('the splitter stops at 45 % and 82 %', async () => {
    const host = await openHistory();
    const splitter = (await host.page.locator('[data-role="splitter"]').boundingBox())!;
    const share = () => host.page.locator('[data-role="list"]').evaluate((el) => (el as HTMLElement).style.height);
    await host.page.mouse.move(splitter.x + 100, splitter.y + 8);
    await host.page.mouse.down();
    await host.page.mouse.move(splitter.x + 100, 0, { steps: 4 });
    await host.page.mouse.up();
    expect(await share()).toBe('45%');
    await host.page.mouse.move(splitter.x + 100, (await host.page.locator('[data-role="splitter"]').boundingBox())!.y + 8);
    await host.page.mouse.down();
    await host.page.mouse.move(splitter.x + 100, 639, { steps: 4 });
    await host.page.mouse.up();
    expect(await share()).toBe('82%');
    expect(host.callsOf('window.start_dragging')).toHaveLength(0);
  });

  it('images load by id only for image entries; a failure shows "no png" and the missing text', async () => {
    const host = await openHistory(historyScript([...ENTRIES, { id: 'e', timestamp: '2026-12-17T07:50:00Z', kind: 'image', content: '', summary: 'broken' }]));
    await host.page.locator('img[alt="Image thumbnail"]').waitFor();
    await eventually(async () => (await host.page.locator('[data-entry-id="e"]').innerText()).includes('no png'), 'no png');
    const asked = new Set(host.callsOf('get_clipboard_image_data_url').map((call) => call.args.entryId));
    expect([...asked].sort()).toEqual(['c', 'e']);
    await host.page.keyboard.press('End');
    await eventually(async () => (await host.page.locator('[data-role="preview-missing"]').count()) === 1, 'missing preview');
    expect(await host.page.locator('[data-role="preview-missing"]').innerText()).toBe('Image file is missing or cannot be decoded.');
  });

  it('an image answer that is not a data: image is never used', async () => {
    const host = await openHistory({ ...historyScript(), get_clipboard_image_data_url: { value: 'http://127.0.0.1:9/x.png' } });
    await eventually(async () => (await host.page.locator('[data-entry-id="c"]').innerText()).includes('no png'), 'refused');
    expect(await host.page.locator('img').count()).toBe(0);
  });

  it.each(['en', 'ru', 'de', 'es'] as const)('in %s the time is written in the system format and each column heading fits its column on one line', async (language) => {
    // The browser's system format is English (month first) whatever the page language.
    const date = /^Dec 17, 2026/;
    const host = await openHistory(historyScript(ENTRIES, { ui_language: language }));
    await eventually(async () => date.test(await host.page.locator('.vn-history-row').first().locator('span').first().innerText()), `the date in ${language}`);
    const headings = await host.page.locator('.vn-section-title > span').evaluateAll((cells) =>
      cells.filter((cell) => cell.textContent).map((cell) => {
        const range = document.createRange();
        range.selectNodeContents(cell);
        const text = range.getBoundingClientRect();
        const box = cell.getBoundingClientRect();
        return { text: cell.textContent, lines: range.getClientRects().length, fits: text.width <= box.width + 0.5 };
      }),
    );
    for (const heading of headings) expect(heading, heading.text!).toMatchObject({ lines: 1, fits: true });
    // The type of each row shows its whole word.
    await host.page.locator('img[alt]').first().waitFor();
    expect(await cutTexts(host.page, '.vn-history-row > :nth-child(2) span')).toEqual([]);
  });

  it('losing the focus hides the window; Escape hides it too', async () => {
    const host = await openHistory();
    await host.page.evaluate(() => window.dispatchEvent(new Event('blur')));
    await eventually(() => host.callsOf('hide_app_window').length === 1, 'hide on blur');
    await host.page.keyboard.press('Escape');
    await eventually(() => host.callsOf('hide_app_window').length === 2, 'hide on Escape');
    expect(host.callsOf('hide_app_window').map((call) => call.args)).toEqual([{ label: 'history' }, { label: 'history' }]);
  });
});

describe.each(['light', 'dark'] as const)('the history window in the %s theme', (theme) => {
  it('in the four languages', async () => {
    const host = await openHistory(historyScript(ENTRIES, { theme }), theme === 'dark');
    await eventually(async () => (await host.page.evaluate(() => document.documentElement.dataset.theme)) === theme, theme);
    await host.page.locator('img[alt="Image thumbnail"]').waitFor();
    for (const language of ['en', 'ru', 'de', 'es'] as const) {
      await host.emit('app-language-changed', language);
      await host.page.waitForTimeout(300);
      const png = await host.page.screenshot();
      writeFileSync(join(shots, `history-${theme}-${language}.png`), png);
      expect(png.length).toBeGreaterThan(4000);
    }
    expect(host.pageErrors).toEqual([]);
  });
});

// While the saved history cannot be read, the list holds this session's
// copies only: the window says why, in the user's language, and goes on.
describe.each(['light', 'dark'] as const)('a saved history that cannot be read, in the %s theme', (theme) => {
  const REASON = '/home/u/.velutrin/clipboard_history.json: Input/output error';
  it('is named above the list in the four languages, and the notice goes once the file reads', async () => {
    const script = { ...historyScript(ENTRIES.slice(0, 1), { theme }), get_clipboard_history_problem: { value: REASON } };
    const host = await openHistory(script, theme === 'dark');
    const notice = host.page.locator('[data-role="history-unreadable"]');
    await notice.waitFor();
    expect(await notice.innerText()).toContain(REASON);
    expect(await notice.innerText()).toContain('The saved history cannot be read');
    expect(await rowIds(host)).toEqual(['a']);
    const titles = { en: 'The saved history cannot be read', ru: 'Сохранённая история не читается', de: 'Der gespeicherte Verlauf lässt sich nicht lesen', es: 'No se puede leer el historial guardado' };
    for (const language of ['en', 'ru', 'de', 'es'] as const) {
      await host.emit('app-language-changed', language);
      await eventually(async () => (await notice.innerText()).includes(titles[language]), `the notice in ${language}`);
      expect(await cutTexts(host.page, '[data-role="history-unreadable"] *')).toEqual([]);
      writeFileSync(join(shots, `history-unreadable-${theme}-${language}.png`), await host.page.screenshot());
    }
    host.setAnswer('get_clipboard_history_problem', { value: null });
    await host.emit('clipboard-history-refresh', null);
    await eventually(async () => (await notice.count()) === 0, 'the notice gone');
    expect(host.pageErrors).toEqual([]);
  });
});
