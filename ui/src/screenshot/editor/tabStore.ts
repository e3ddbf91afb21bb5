// The editor's tab list, active tab and load message, held outside the view
// so the intake can read the current list right after every await. Image
// URLs are freed here and only here: a URL goes when no tab shows it and no
// undo step could bring it back, so Undo after a crop never meets a freed
// image.
import { urlsInUse, type ScreenshotTab } from './editorTabs';

export type LoadMessage = 'empty' | 'loadFailed' | undefined;

export class TabStore {
  private tabList: ScreenshotTab[] = [];
  private active: string | undefined;
  private message: LoadMessage;
  private readonly listeners = new Set<() => void>();

  constructor(private readonly revokeObjectUrl: (url: string) => void) {}

  get tabs(): readonly ScreenshotTab[] {
    return this.tabList;
  }

  get activeId(): string | undefined {
    return this.active;
  }

  get loadMessage(): LoadMessage {
    return this.message;
  }

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  tab(tabId: string): ScreenshotTab | undefined {
    return this.tabList.find((tab) => tab.tabId === tabId);
  }

  setTabs(next: ScreenshotTab[]): void {
    const before = urlsInUse(this.tabList);
    this.tabList = next;
    const after = urlsInUse(next);
    for (const url of before) if (!after.has(url)) this.release(url);
    this.changed();
  }

  updateTab(tabId: string, change: (tab: ScreenshotTab) => ScreenshotTab): void {
    if (!this.tab(tabId)) return;
    this.setTabs(this.tabList.map((tab) => (tab.tabId === tabId ? change(tab) : tab)));
  }

  setActive(tabId: string | undefined): void {
    if (this.active === tabId) return;
    this.active = tabId;
    this.changed();
  }

  setLoadMessage(message: LoadMessage): void {
    if (this.message === message) return;
    this.message = message;
    this.changed();
  }

  /** Frees a URL that was handed over but not taken, unless a tab uses it after all. */
  releaseIfUnused(url: string): void {
    if (!urlsInUse(this.tabList).has(url)) this.release(url);
  }

  /** At unmount: every URL still held goes. */
  releaseAll(): void {
    for (const url of urlsInUse(this.tabList)) this.release(url);
  }

  private release(url: string): void {
    if (url.startsWith('blob:')) this.revokeObjectUrl(url);
  }

  private changed(): void {
    for (const listener of [...this.listeners]) listener();
  }
}
