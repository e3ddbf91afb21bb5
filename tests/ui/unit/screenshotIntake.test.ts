// The editor's capture intake against a scripted back end in fake time: the
// same capture arriving by every channel, closed tabs staying closed, the
// queued slot, the retry schedule, the byte and base64 image paths, and the
// image URLs freed exactly when nothing can show them any more.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { CaptureGate } from '../../../ui/src/screenshot/editor/captureGate';
import { CaptureIntake, RETRY_DELAYS_MS } from '../../../ui/src/screenshot/editor/captureIntake';
import { inlineItemOf, tabIdOf, type PendingCaptureMeta } from '../../../ui/src/screenshot/editor/editorTabs';
import { croppedTab, undo } from '../../../ui/src/screenshot/editor/tabEdits';
import { TabStore } from '../../../ui/src/screenshot/editor/tabStore';

const meta = (id: number, at = 1_700_000_000_000 + id * 1000): PendingCaptureMeta => ({
  capture_id: id,
  width: 40,
  height: 30,
  captured_at_ms: at,
});

/** The back end's pending captures and its answers, with every call recorded. */
class FakeBackEnd {
  readonly pending = new Map<number, PendingCaptureMeta>();
  readonly calls: Array<{ command: string; args?: Record<string, unknown> }> = [];
  rawFails = false;
  metasFail = false;
  /** When set, image fetches wait for it. */
  imageHeld: Promise<void> | undefined;

  invoke = async (command: string, args?: Record<string, unknown>): Promise<unknown> => {
    this.calls.push({ command, args });
    const id = Number(args?.expectedCaptureId ?? args?.captureId ?? 0);
    switch (command) {
      case 'pending_screenshot_metas':
        if (this.metasFail) throw new Error('bridge down');
        return [...this.pending.values()];
      case 'pending_screenshot_meta_by_id':
        return this.pending.get(id) ?? null;
      case 'take_pending_screenshot_png':
        await this.imageHeld;
        if (this.rawFails) throw new Error('binary path refused');
        if (!this.pending.has(id)) throw new Error('No pending screenshot');
        return new Uint8Array([137, 80, 78, 71, id]);
      case 'take_pending_screenshot_png_base64':
        if (!this.pending.has(id)) throw new Error('No pending screenshot');
        return `iVBORw0K${id}`;
      case 'clear_pending_screenshot_capture':
        this.pending.delete(id);
        return null;
      case 'clear_pending_screenshot_image':
        this.pending.clear();
        return null;
      default:
        throw new Error(`command ${command} not scripted`);
    }
  };

  count(command: string): number {
    return this.calls.filter((call) => call.command === command).length;
  }
}

function harness(localeReady = true) {
  const backEnd = new FakeBackEnd();
  const revoked: string[] = [];
  let made = 0;
  const store = new TabStore((url) => revoked.push(url));
  const intake = new CaptureIntake(store, {
    invoke: backEnd.invoke,
    sleep: (ms) => new Promise((resolve) => setTimeout(resolve, ms)),
    createObjectUrl: () => `blob:editor/${(made += 1)}`,
    localeReady: () => localeReady,
  });
  const settle = () => vi.advanceTimersByTimeAsync(10);
  return { backEnd, store, intake, revoked, made: () => made, settle };
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('CaptureGate', () => {
  it('accepts new ids, refuses dismissed ones and everything seen before Close all', () => {
    const gate = new CaptureGate();
    expect(gate.observe(3)).toBe(true);
    gate.dismiss(3);
    expect(gate.accepts(3)).toBe(false);
    expect(gate.observe(5)).toBe(true);
    const before = gate.generation;
    gate.dismissAll();
    expect([gate.accepts(4), gate.accepts(5), gate.accepts(6)]).toEqual([false, false, true]);
    // Work started in the old generation is refused even for new ids.
    expect(gate.accepts(6, before)).toBe(false);
    gate.dismiss(9);
    expect([gate.accepts(8), gate.accepts(9)]).toEqual([true, false]);
  });
});

describe('capture intake', () => {
  it('one capture announced by every channel, twice each, gives one tab with one image', async () => {
    const { backEnd, store, intake, revoked, settle } = harness();
    backEnd.pending.set(7, meta(7));
    const inline = { payload: meta(7), imageUrl: 'data:image/png;base64,AAAA' };
    for (let round = 0; round < 2; round += 1) {
      intake.announce(7);
      intake.announce(7, meta(7));
      intake.takeInline([inline]);
      void intake.sync();
    }
    await settle();
    expect(store.tabs).toHaveLength(1);
    expect(store.tabs[0].tabId).toBe(tabIdOf(meta(7)));
    expect(store.activeId).toBe(store.tabs[0].tabId);
    const shown = store.tabs[0].imageUrl!;
    expect(shown).toBeDefined();
    // Every image fetched but not taken was freed; the shown one was not.
    expect(revoked).not.toContain(shown);
    expect(revoked.every((url) => url.startsWith('blob:'))).toBe(true);
  });

  it('a closed tab is not revived by a later sync or announce', async () => {
    const { backEnd, store, intake, settle } = harness();
    backEnd.pending.set(4, meta(4));
    intake.announce(4);
    await settle();
    expect(store.tabs).toHaveLength(1);
    backEnd.pending.set(4, meta(4)); // still listed, as if clearing had not happened yet
    intake.closeTab(store.tabs[0].tabId);
    expect(backEnd.count('clear_pending_screenshot_capture')).toBe(1);
    backEnd.pending.set(4, meta(4));
    intake.announce(4, meta(4));
    await intake.sync();
    await vi.advanceTimersByTimeAsync(5000);
    expect(store.tabs).toEqual([]);
    expect(store.loadMessage).toBe('empty');
  });

  it('after Close all, seen ids stay closed and a new id opens a tab', async () => {
    const { backEnd, store, intake, settle } = harness();
    backEnd.pending.set(1, meta(1));
    backEnd.pending.set(2, meta(2));
    await intake.sync();
    expect(store.tabs.map((tab) => tab.captureId).sort()).toEqual([1, 2]);
    intake.closeAll();
    expect(backEnd.count('clear_pending_screenshot_image')).toBe(1);
    backEnd.pending.set(2, meta(2));
    intake.announce(2);
    await settle();
    expect(store.tabs).toEqual([]);
    backEnd.pending.set(3, meta(3));
    intake.announce(3);
    await settle();
    expect(store.tabs.map((tab) => tab.captureId)).toEqual([3]);
  });

  it('Close all discards an image fetch already on its way', async () => {
    const { backEnd, store, intake, revoked } = harness();
    backEnd.pending.set(5, meta(5));
    let release: () => void = () => undefined;
    backEnd.imageHeld = new Promise((resolve) => (release = resolve));
    const running = intake.sync();
    await vi.advanceTimersByTimeAsync(0);
    expect(backEnd.count('take_pending_screenshot_png')).toBe(1);
    intake.closeAll();
    backEnd.pending.set(5, meta(5)); // the clearing has not reached the back end yet
    release();
    expect(await running).toBe(false);
    expect(store.tabs).toEqual([]);
    expect(revoked).toEqual(['blob:editor/1']);
  });

  it('two captures during an intake: the later waits in the slot, the earlier is found by sync', async () => {
    const { backEnd, store, intake } = harness();
    // Capture 1 is announced but not pending yet, so its intake keeps trying.
    void intake.intake(1);
    await vi.advanceTimersByTimeAsync(0);
    backEnd.pending.set(2, meta(2));
    backEnd.pending.set(3, meta(3));
    void intake.intake(2);
    void intake.intake(3);
    backEnd.pending.set(1, meta(1));
    await vi.advanceTimersByTimeAsync(5000);
    // Capture 1's intake finds everything pending through its sync.
    expect(store.tabs.map((tab) => tab.captureId).sort()).toEqual([1, 2, 3]);
    const byIdTries = backEnd.calls.filter((call) => call.command === 'pending_screenshot_meta_by_id').map((call) => call.args?.expectedCaptureId);
    expect(byIdTries).not.toContain(2);
  });

  it('a capture that stays missing gets seven tries over about 3.9 s, then the empty message', async () => {
    const { backEnd, store, intake } = harness();
    void intake.intake(9);
    const total = RETRY_DELAYS_MS.reduce<number>((sum, ms) => sum + ms, 0);
    expect(total).toBe(3920);
    await vi.advanceTimersByTimeAsync(total - 1);
    expect(backEnd.count('pending_screenshot_meta_by_id')).toBe(6);
    expect(store.loadMessage).toBeUndefined();
    await vi.advanceTimersByTimeAsync(1);
    expect(backEnd.count('pending_screenshot_meta_by_id')).toBe(7);
    expect(store.loadMessage).toBe('empty');
  });

  it.each([
    ['the language is not known yet', false, undefined],
    ['the language is known', true, 'loadFailed'],
  ])('a failing command during an intake when %s', async (_what, ready, expected) => {
    const { backEnd, store, intake } = harness(ready);
    backEnd.metasFail = true;
    await intake.intake(2);
    expect(store.loadMessage).toBe(expected);
  });

  it('a failing byte fetch falls back to base64 as a data URL', async () => {
    const { backEnd, store, intake } = harness();
    backEnd.rawFails = true;
    backEnd.pending.set(6, meta(6));
    await intake.sync(6);
    expect(store.tabs[0].imageUrl).toBe('data:image/png;base64,iVBORw0K6');
    expect(backEnd.count('take_pending_screenshot_png_base64')).toBe(1);
  });

  it('two tabs of one capture: closing one keeps the pending capture', async () => {
    const { backEnd, store, intake } = harness();
    const early = meta(8, 1000);
    const late = meta(8, 2000);
    intake.takeInline([
      { payload: early, imageUrl: 'data:image/png;base64,AA' },
      { payload: late, imageUrl: 'data:image/png;base64,BB' },
    ]);
    expect(store.tabs).toHaveLength(2);
    intake.closeTab(tabIdOf(early));
    expect(backEnd.count('clear_pending_screenshot_capture')).toBe(0);
    // The capture id is now closed, so the other tab closing clears it.
    intake.closeTab(tabIdOf(late));
    expect(backEnd.count('clear_pending_screenshot_capture')).toBe(1);
  });

  it('inline items are taken only with a PNG data URL', () => {
    expect(inlineItemOf({ payload: meta(1), imageUrl: 'data:image/png;base64,AA' })).toBeDefined();
    for (const imageUrl of ['https://example.invalid/a.png', 'javascript:alert(1)', 'data:text/html;base64,AA', 'blob:x']) {
      expect(inlineItemOf({ payload: meta(1), imageUrl })).toBeUndefined();
    }
    expect(inlineItemOf({ imageUrl: 'data:image/png;base64,AA' })).toBeUndefined();
  });
});

describe('image URLs are freed only when nothing can show them', () => {
  it('a crop keeps the old image for Undo; closing the tab frees both', async () => {
    const { backEnd, store, intake, revoked } = harness();
    backEnd.pending.set(1, meta(1));
    await intake.sync(1);
    const tab = store.tabs[0];
    const original = tab.imageUrl!;
    store.updateTab(tab.tabId, (current) => croppedTab(current, { x1: 2, y1: 2, x2: 20, y2: 20 }, 'blob:editor/cropped'));
    expect(revoked).toEqual([]);
    store.updateTab(tab.tabId, undo);
    expect(store.tabs[0].imageUrl).toBe(original);
    // Undo drops the snapshot, and the cropped image is no longer reachable.
    expect(revoked).toEqual(['blob:editor/cropped']);
    intake.closeTab(tab.tabId);
    expect(revoked).toEqual(['blob:editor/cropped', original]);
  });

  it('unmount frees every image still held', async () => {
    const { backEnd, intake, revoked } = harness();
    backEnd.pending.set(1, meta(1));
    backEnd.pending.set(2, meta(2));
    await intake.sync();
    intake.dispose();
    expect(revoked.sort()).toEqual(['blob:editor/1', 'blob:editor/2']);
  });
});
