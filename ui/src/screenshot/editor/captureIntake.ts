// Turns the back end's many notices of a capture into exactly one tab per
// capture. A capture is announced by up to six channels, some twice, some
// before the page has loaded and some never; polling recovers the missed
// ones. After every await the generation and the gate are asked again, so a
// tab the user closed never comes back and Close all discards work in flight.
import { toBytes } from '../../runtime/bytes';
import { CaptureGate } from './captureGate';
import {
  inlineItemOf,
  newTab,
  pendingMetaOf,
  tabIdOf,
  type PendingCaptureMeta,
} from './editorTabs';
import type { TabStore } from './tabStore';

export const RETRY_DELAYS_MS = [0, 50, 120, 250, 500, 1000, 2000] as const;

export interface IntakePorts {
  invoke: (command: string, args?: Record<string, unknown>) => Promise<unknown>;
  sleep: (ms: number) => Promise<void>;
  createObjectUrl: (bytes: Uint8Array) => string;
  /** Whether the page's language is known: load messages wait for it. */
  localeReady: () => boolean;
}

type TryOutcome = 'done' | 'notYet';

export class CaptureIntake {
  readonly gate = new CaptureGate();
  private disposed = false;
  private running: number | undefined;
  private queued: number | undefined;
  private lastDelivered: number | undefined;
  private syncRunning = false;
  attempted = false;

  constructor(
    private readonly store: TabStore,
    private readonly ports: IntakePorts,
  ) {}

  dispose(): void {
    this.disposed = true;
    this.store.releaseAll();
  }

  /** A notice naming a capture, with its meta when the notice carries one. */
  announce(id: number, meta?: PendingCaptureMeta): void {
    if (this.disposed || !this.gate.observe(id)) return;
    if (meta) {
      this.placeholder(meta);
      if (!this.store.tab(tabIdOf(meta))?.imageUrl) this.store.setActive(tabIdOf(meta));
    }
    this.sync(id).catch((error: unknown) => console.error('[screenshot] sync failed', error));
    void this.intake(id);
  }

  /** Inline items carry their image: delivered at once, no fetch. */
  takeInline(items: readonly unknown[]): void {
    for (const value of items) {
      const item = inlineItemOf(value);
      if (item) this.deliver(item.payload, item.imageUrl);
    }
  }

  /** Looks for pending captures; answers whether the target (or, without one, anything) was found. */
  async sync(target = 0): Promise<boolean> {
    if (this.syncRunning) return false;
    this.syncRunning = true;
    try {
      return await this.syncOnce(target);
    } finally {
      this.syncRunning = false;
    }
  }

  async intake(id: number): Promise<void> {
    if (this.disposed || !this.gate.accepts(id)) return;
    if (id === this.lastDelivered && this.store.tabs.some((tab) => tab.captureId === id && tab.imageUrl)) return;
    if (this.running !== undefined) {
      if (this.running !== id) this.queued = id;
      return;
    }
    this.attempted = true;
    this.running = id;
    const generation = this.gate.generation;
    this.store.setLoadMessage(undefined);
    const unchanged = () => !this.disposed && generation === this.gate.generation;
    const showWhenEmpty = (message: 'empty' | 'loadFailed') => {
      if (unchanged() && this.store.tabs.length === 0 && this.ports.localeReady()) this.store.setLoadMessage(message);
    };
    try {
      if (await this.sync(id)) return;
      for (const delay of RETRY_DELAYS_MS) {
        if (!unchanged() || !this.gate.accepts(id)) return;
        if (delay > 0) await this.ports.sleep(delay);
        if (!unchanged()) return;
        if ((await this.tryOnce(id)) === 'done') return;
      }
      showWhenEmpty('empty');
    } catch (error) {
      console.error('[screenshot] taking the capture failed', error);
      showWhenEmpty('loadFailed');
    } finally {
      this.running = undefined;
      const next = this.queued;
      this.queued = undefined;
      if (!this.disposed && next !== undefined && next !== id && this.gate.accepts(next)) void this.intake(next);
    }
  }

  /** The close button of one tab. */
  closeTab(tabId: string): void {
    const tab = this.store.tab(tabId);
    if (!tab) return;
    this.gate.dismiss(tab.captureId);
    const wasActive = this.store.activeId === tabId || this.store.activeId === undefined;
    const rest = this.store.tabs.filter((other) => other.tabId !== tabId);
    this.store.setTabs(rest);
    if (wasActive || !rest.some((other) => other.tabId === this.store.activeId)) this.store.setActive(rest[0]?.tabId);
    if (rest.length === 0) this.store.setLoadMessage('empty');
    if (!rest.some((other) => other.captureId === tab.captureId)) {
      this.ports.invoke('clear_pending_screenshot_capture', { captureId: tab.captureId }).catch(() => undefined);
    }
  }

  closeAll(): void {
    this.gate.dismissAll();
    this.queued = undefined;
    this.lastDelivered = undefined;
    this.attempted = false;
    this.store.setTabs([]);
    this.store.setActive(undefined);
    this.store.setLoadMessage('empty');
    this.ports.invoke('clear_pending_screenshot_image').catch(() => undefined);
  }

  private placeholder(meta: PendingCaptureMeta): void {
    if (!this.gate.observe(meta.capture_id) || this.store.tab(tabIdOf(meta))) return;
    this.store.setTabs([newTab(meta, undefined), ...this.store.tabs]);
  }

  private releaseUnlessUsed(url: string): void {
    this.store.releaseIfUnused(url);
  }

  private deliver(meta: PendingCaptureMeta, url: string): void {
    if (this.disposed || !this.gate.observe(meta.capture_id)) {
      this.releaseUnlessUsed(url);
      return;
    }
    const tabId = tabIdOf(meta);
    const existing = this.store.tab(tabId);
    const wasWaiting = !existing || !existing.imageUrl;
    this.store.setLoadMessage(undefined);
    if (!this.gate.accepts(meta.capture_id) || existing?.imageUrl) {
      this.releaseUnlessUsed(url);
    } else {
      const built = newTab(meta, url);
      const tab = existing
        ? {
            ...built,
            tabId: existing.tabId,
            annotations: existing.annotations,
            undoStack: existing.undoStack,
            selectedId: existing.selectedId,
            draft: existing.draft,
            ocrResult: existing.ocrResult,
            ocrError: existing.ocrError,
          }
        : built;
      this.store.setTabs(existing ? this.store.tabs.map((other) => (other.tabId === tabId ? tab : other)) : [tab, ...this.store.tabs]);
    }
    if (wasWaiting) {
      this.store.setActive(tabId);
      this.lastDelivered = meta.capture_id;
    }
  }

  private async fetchImage(id: number): Promise<string> {
    try {
      const bytes = toBytes(await this.ports.invoke('take_pending_screenshot_png', { expectedCaptureId: id }));
      if (!bytes) throw new Error('the image answer is not bytes');
      if (bytes.length > 0) return this.ports.createObjectUrl(bytes);
    } catch {
      console.warn('[screenshot] binary IPC failed, falling back to base64');
    }
    const text = await this.ports.invoke('take_pending_screenshot_png_base64', { expectedCaptureId: id });
    if (typeof text !== 'string' || text === '') throw new Error('no image data');
    return `data:image/png;base64,${text}`;
  }

  private async syncOnce(target: number): Promise<boolean> {
    const generation = this.gate.generation;
    const list = await this.ports.invoke('pending_screenshot_metas');
    const gone = () => this.disposed || generation !== this.gate.generation;
    if (gone() || !Array.isArray(list) || list.length === 0) return false;
    const kept = list
      .map(pendingMetaOf)
      .filter((meta): meta is PendingCaptureMeta => meta !== undefined && this.gate.observe(meta.capture_id))
      .sort((a, b) => a.capture_id - b.capture_id);
    const targetMeta = kept.find((meta) => meta.capture_id === target);
    const found = target === 0 || targetMeta !== undefined;
    for (const meta of kept) this.placeholder(meta);
    if (targetMeta && !this.store.tab(tabIdOf(targetMeta))?.imageUrl) this.store.setActive(tabIdOf(targetMeta));
    for (const meta of kept) {
      if (gone()) return false;
      if (!this.gate.accepts(meta.capture_id) || this.store.tab(tabIdOf(meta))?.imageUrl) continue;
      const url = await this.fetchImage(meta.capture_id);
      if (this.disposed || !this.gate.accepts(meta.capture_id, generation)) {
        this.releaseUnlessUsed(url);
        return false;
      }
      this.deliver(meta, url);
    }
    return found;
  }

  private async tryOnce(id: number): Promise<TryOutcome> {
    const generation = this.gate.generation;
    if (!this.gate.accepts(id)) return 'done';
    const meta = pendingMetaOf(await this.ports.invoke('pending_screenshot_meta_by_id', { expectedCaptureId: id }));
    if (!meta) return 'notYet';
    if (this.disposed || !this.gate.accepts(meta.capture_id, generation)) return 'done';
    if (meta.capture_id !== id) return 'notYet';
    this.placeholder(meta);
    if (this.store.tab(tabIdOf(meta))?.imageUrl) return 'done';
    const url = await this.fetchImage(id);
    if (this.disposed || !this.gate.accepts(id, generation)) {
      this.releaseUnlessUsed(url);
      return 'notYet';
    }
    this.deliver(meta, url);
    return 'done';
  }
}
