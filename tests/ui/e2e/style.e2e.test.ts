// The style sheet on its own: markup built in the test carries the classes
// the pages use, and the computed styles are checked (no pixel diffs).
import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { eventually, StandInHost, useBrowserAndPages } from './standInHost';

const shared = useBrowserAndPages();

type Node = { tag?: string; cls?: string; text?: string; children?: Node[] };

/** An empty page with the style sheet loaded, and the markup given. */
async function styled(markup: Node, width = 800, height = 600): Promise<{ page: Page; close: () => Promise<void> }> {
  const context = await shared.newContext({ viewport: { width, height } });
  // The hidden bridge window renders nothing of its own.
  const host = await StandInHost.open(context, shared.url(), 'launcher_bridge', { get_app_config: { error: 'no settings' } });
  await host.load();
  // The page root reads the settings twice and applies the theme when the
  // answers arrive; let that finish so it cannot undo what a test sets.
  await eventually(() => host.callsOf('get_app_config').length === 2, 'the page root read the settings');
  await host.page.evaluate(() => new Promise((done) => setTimeout(done, 0)));
  await host.page.evaluate((tree: Node) => {
    const build = (node: Node): HTMLElement => {
      const el = document.createElement(node.tag ?? 'div');
      if (node.cls) el.className = node.cls;
      if (node.text) el.textContent = node.text;
      for (const child of node.children ?? []) el.append(build(child));
      return el;
    };
    document.getElementById('app')!.append(build(tree));
  }, markup);
  return { page: host.page, close: () => context.close() };
}

const css = (page: Page, selector: string, property: string) =>
  page.evaluate(([s, p]) => getComputedStyle(document.querySelector(s)!).getPropertyValue(p), [selector, property]);

describe('themes', () => {
  it('are light without data-theme and switch every token with data-theme="dark"', async () => {
    const { page, close } = await styled({ cls: 'vn-page', children: [{ tag: 'select', cls: 'vn-select' }, { cls: 'vn-panel', text: 'panel' }] });
    await page.evaluate(() => {
      document.documentElement.removeAttribute('data-theme');
      document.documentElement.removeAttribute('style');
    });
    expect(await css(page, 'body', 'background-color')).toBe('rgb(241, 245, 249)');
    expect(await css(page, 'html', '--app-accent')).toBe('#059669');
    expect(await css(page, '.vn-select', 'background-color')).toBe('rgb(248, 250, 252)');
    expect(await css(page, 'html', 'color-scheme')).toBe('light');
    await page.evaluate(() => document.documentElement.setAttribute('data-theme', 'dark'));
    expect(await css(page, 'body', 'background-color')).toBe('rgb(2, 6, 23)');
    expect(await css(page, 'body', 'color')).toBe('rgb(241, 245, 249)');
    expect(await css(page, '.vn-select', 'background-color')).toBe('rgb(30, 41, 59)');
    expect(await css(page, '.vn-panel', 'background-color')).toBe('rgb(15, 23, 42)');
    expect(await css(page, 'html', '--app-scrollbar-thumb')).toBe('#64748b');
    expect(await css(page, 'html', 'color-scheme')).toBe('dark');
    await close();
  });
});

describe('components', () => {
  it('the editor history card shows at most five rows', async () => {
    const rows = Array.from({ length: 8 }, (_, i) => ({ cls: 'vn-history-item', text: `row ${i}` }));
    const { page, close } = await styled({ cls: 'vn-editor-history-card', children: [{ cls: 'vn-history-list', children: rows }] });
    const shown = await page.evaluate(() =>
      [...document.querySelectorAll('.vn-history-item')].filter((el) => getComputedStyle(el).display !== 'none').length);
    expect(shown).toBe(5);
    expect(await css(page, '.vn-history-list', 'max-height')).toBe('136px');
    await close();
  });

  it('the voice prompt footer at 400 px puts the download button first, each across the whole width', async () => {
    const footer = {
      cls: 'vn-voice-dialog-footer',
      children: [
        { tag: 'button', cls: 'vn-btn-ghost', text: 'Not now' },
        { tag: 'button', cls: 'vn-btn-primary vn-voice-cta', text: 'Download model' },
      ],
    };
    for (const [width, stacked] of [[400, true], [600, false]] as const) {
      const { page, close } = await styled({ cls: 'vn-voice-dialog', children: [footer] }, width);
      const boxes = await page.evaluate(() =>
        ['.vn-voice-cta', '.vn-btn-ghost', '.vn-voice-dialog-footer'].map((s) => {
          const r = document.querySelector(s)!.getBoundingClientRect();
          return { top: r.top, width: Math.round(r.width) };
        }));
      const [cta, ghost, row] = boxes;
      if (stacked) {
        expect(cta.top).toBeLessThan(ghost.top);
        expect(cta.width).toBe(row.width - 32);
        expect(ghost.width).toBe(row.width - 32);
      } else {
        expect(cta.top).toBe(ghost.top);
      }
      await close();
    }
  });

  it.each([
    [800, 4],
    [700, 1],
  ])('the wide column set of replacement rows applies from 768 px (%i px: %i columns)', async (width, columns) => {
    const cells = Array.from({ length: 4 }, (_, i) => ({ text: `cell ${i}` }));
    const { page, close } = await styled({ cls: 'grid md:grid-cols-[1fr_1fr_1fr_auto]', children: cells }, width);
    const template = await css(page, '.grid', 'grid-template-columns');
    expect(template.split(' ').length).toBe(columns);
    await close();
  });

  it('switches show their state only through the class the page sets', async () => {
    const { page, close } = await styled({
      children: [
        { tag: 'button', cls: 'vn-switch off', children: [{ tag: 'span', cls: 'vn-switch-knob' }] },
        { tag: 'button', cls: 'vn-switch vn-switch--on on', children: [{ tag: 'span', cls: 'vn-switch-knob' }] },
      ],
    });
    expect(await css(page, '.off .vn-switch-knob', 'left')).toBe('2px');
    expect(await css(page, '.on .vn-switch-knob', 'left')).toBe('20px');
    expect(await css(page, '.on', 'background-color')).toBe('rgb(5, 150, 105)');
    await close();
  });
});
