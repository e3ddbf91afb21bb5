// A stand-in host for page tests: it gives the page the same
// `window.chrome.webview` port the real hosts give it, answers calls from a
// scripted table and records every call. Frames travel over the production
// message path: postMessage → binding → this file → page listeners.
import { createServer, type Server } from 'node:http';
import { mkdirSync, readFileSync } from 'node:fs';
import { readFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { extname, join, normalize } from 'node:path';
import { afterAll, afterEach, beforeAll } from 'vitest';
import { chromium, type Browser, type BrowserContext, type BrowserContextOptions, type Page } from 'playwright-core';

export type Answer =
  | { value: unknown }
  | { error: string }
  | { bytes: string }
  | { hold: true };

export type Script = Record<string, Answer | ((args: Record<string, unknown>) => Answer)>;

export interface LoggedCall {
  kind: 'invoke' | 'window';
  id: number;
  name: string;
  args: Record<string, unknown>;
}

const CHROMIUM_FLAGS = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

const CONTENT_TYPES: Record<string, string> = {
  '.html': 'text/html',
  '.js': 'text/javascript',
  '.css': 'text/css',
};

/** Serves the built pages on loopback, the way the embedded store does. */
export async function servePages(root: string): Promise<{ url: string; close: () => Promise<void> }> {
  const server: Server = createServer(async (request, response) => {
    const path = decodeURIComponent(new URL(request.url ?? '/', 'http://x').pathname);
    const candidates = [path, `${path}.html`, `${path}/index.html`, '/index.html'];
    for (const candidate of candidates) {
      const file = normalize(join(root, candidate === '/' ? '/index.html' : candidate));
      if (!file.startsWith(root)) continue;
      try {
        const body = await readFile(file);
        response.writeHead(200, { 'content-type': CONTENT_TYPES[extname(file)] ?? 'application/octet-stream' });
        response.end(body);
        return;
      } catch {
        // next candidate
      }
    }
    response.writeHead(404).end();
  });
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  const address = server.address();
  const port = typeof address === 'object' && address ? address.port : 0;
  return {
    url: `http://127.0.0.1:${port}`,
    close: () => new Promise((resolve) => server.close(() => resolve())),
  };
}

export async function launchBrowser(): Promise<Browser> {
  return chromium.launch({
    executablePath: process.env.CHROMIUM_PATH ?? '/usr/bin/chromium',
    args: CHROMIUM_FLAGS,
    // Pages are tested with the scroll bars a desktop window draws.
    ignoreDefaultArgs: ['--hide-scrollbars'],
  });
}

// Runs in the page before any page script: the port object, with messages
// from the host held until the page listens (as the real hosts do), and the
// hello message with the window label first of all.
function portScript(label: string) {
  const listeners: Array<(event: { data: string }) => void> = [];
  const early: string[] = [];
  const dispatch = (text: string) => {
    for (const listener of listeners.slice()) listener({ data: text });
  };
  const w = window as unknown as Record<string, unknown> & { chrome?: Record<string, unknown> };
  w.__vnDeliver = (text: string) => {
    if (listeners.length === 0) early.push(text);
    else dispatch(text);
  };
  const post = w.__vnHostReceive as (text: string) => void;
  const webview = Object.freeze({
    postMessage: (message: unknown) => post(typeof message === 'string' ? message : JSON.stringify(message)),
    addEventListener: (type: string, listener: (event: { data: string }) => void) => {
      if (type !== 'message') return;
      listeners.push(listener);
      if (listeners.length === 1) queueMicrotask(() => { for (const text of early.splice(0)) dispatch(text); });
    },
  });
  if (!w.chrome) w.chrome = {};
  Object.defineProperty(w.chrome, 'webview', { value: webview, enumerable: true });
  (w.__vnDeliver as (text: string) => void)(JSON.stringify({ kind: 'hello', label }));
}

/**
 * What the program refuses its pages, written by the build from the
 * program's own tables (UI_PAGE_PERMISSIONS): the commands no page may call,
 * refused even where a test scripts an answer, and the window operations
 * granted per label. The stand-in refuses exactly these, in the program's
 * words.
 */
interface PagePermissions {
  refusedCommands: string[];
  commandRefusal: string;
  windowGrants: Record<string, string[]>;
  windowRefusal: string;
}

function loadPagePermissions(): PagePermissions {
  const file = process.env.UI_PAGE_PERMISSIONS;
  if (!file) {
    throw new Error('UI_PAGE_PERMISSIONS names no file: build the target ui_page_permissions and point it at page_permissions.json');
  }
  return JSON.parse(readFileSync(file, 'utf8')) as PagePermissions;
}

const PERMISSIONS = loadPagePermissions();

export class StandInHost {
  readonly calls: LoggedCall[] = [];
  /** Calls the program would refuse the page, by command. */
  readonly refused: string[] = [];
  private readonly held = new Map<number, (answer: Answer) => Promise<void>>();

  private constructor(
    readonly page: Page,
    readonly label: string,
    private script: Script,
  ) {}

  static async open(context: BrowserContext, baseUrl: string, label: string, script: Script = {}, entry = '/index.html') {
    const page = await context.newPage();
    const host = new StandInHost(page, label, script);
    await page.exposeBinding('__vnHostReceive', (_source, text: string) => host.receive(text));
    await page.addInitScript(portScript, label);
    page.on('pageerror', (error) => host.pageErrors.push(String(error)));
    page.on('console', (message) => {
      if (message.type() === 'error') host.consoleErrors.push(message.text());
    });
    host.entry = `${baseUrl}${entry}`;
    return host;
  }

  readonly pageErrors: string[] = [];
  /** Console errors, and the dialogs a test chose to record and answer. */
  readonly consoleErrors: string[] = [];
  readonly dialogs: string[] = [];
  acceptConfirm = false;
  private entry = '';

  async load(): Promise<void> {
    await this.page.goto(this.entry);
  }

  setAnswer(name: string, answer: Answer | ((args: Record<string, unknown>) => Answer)): void {
    this.script = { ...this.script, [name]: answer };
  }

  callsOf(name: string): LoggedCall[] {
    return this.calls.filter((call) => call.name === name);
  }

  names(): string[] {
    return this.calls.map((call) => call.name);
  }

  async emit(event: string, payload: unknown): Promise<void> {
    await this.deliver({ kind: 'event', event, payload });
  }

  async sendChannel(channel: number, payload: unknown): Promise<void> {
    await this.deliver({ kind: 'channel', channel, payload });
  }

  /** Answers a call whose script said to hold it. */
  async release(id: number, answer: Answer): Promise<void> {
    const reply = this.held.get(id);
    if (!reply) throw new Error(`call ${id} is not held`);
    this.held.delete(id);
    await reply(answer);
  }

  heldIds(): number[] {
    return [...this.held.keys()];
  }

  private async deliver(frame: unknown): Promise<void> {
    await this.page.evaluate((text) => (window as unknown as { __vnDeliver: (t: string) => void }).__vnDeliver(text), JSON.stringify(frame));
  }

  private async receive(text: string): Promise<void> {
    const message = JSON.parse(text) as { kind: 'invoke' | 'window'; id: number; command?: string; op?: string; args?: Record<string, unknown> };
    const name = message.kind === 'invoke' ? String(message.command) : `window.${message.op}`;
    const args = message.args ?? {};
    this.calls.push({ kind: message.kind, id: message.id, name, args });
    const reply = (answer: Answer) => this.deliver(frameOf(message.id, answer));
    if (message.kind === 'window') {
      const granted = (PERMISSIONS.windowGrants[this.label] ?? []).includes(String(message.op));
      const scripted = this.script[name];
      if (!granted) {
        await reply({ error: PERMISSIONS.windowRefusal.replace('{op}', String(message.op)).replace('{label}', this.label) });
        return;
      }
      await reply(resolve(scripted, args) ?? { value: null });
      return;
    }
    if (PERMISSIONS.refusedCommands.includes(name)) {
      this.refused.push(name);
      await reply({ error: PERMISSIONS.commandRefusal.replace('{command}', name) });
      return;
    }
    const answer = resolve(this.script[name], args) ?? { error: `command ${name} not found` };
    if ('hold' in answer) {
      this.held.set(message.id, reply);
      return;
    }
    await reply(answer);
  }
}

function resolve(entry: Script[string] | undefined, args: Record<string, unknown>): Answer | undefined {
  if (entry === undefined) return undefined;
  return typeof entry === 'function' ? entry(args) : entry;
}

function frameOf(id: number, answer: Answer) {
  if ('error' in answer) return { kind: 'reply', id, ok: false, error: answer.error };
  if ('bytes' in answer) return { kind: 'reply', id, ok: true, bytes: answer.bytes };
  if ('value' in answer) return { kind: 'reply', id, ok: true, value: answer.value };
  throw new Error('a held answer cannot be sent');
}

/** Waits (in real time) until the condition holds. */
export async function eventually(condition: () => boolean | Promise<boolean>, what: string, timeoutMs = 5000): Promise<void> {
  const deadline = Date.now() + timeoutMs;
  while (Date.now() < deadline) {
    if (await condition()) return;
    await new Promise((resolve) => setTimeout(resolve, 10));
  }
  throw new Error(`timed out waiting for ${what}`);
}

export const settingsRecord = (general: Record<string, unknown> = {}) => ({
  general: { ui_language: 'en', theme: 'light', ...general },
  hotkeys: { voice: { ctrl: true, shift: true } },
});

export function defaultScript(general: Record<string, unknown> = {}): Script {
  return {
    get_app_config: { value: settingsRecord(general) },
    set_app_config: { value: null },
    hide_app_window: { value: null },
    minimize_app_window: { value: null },
    get_voice_status: { value: { recording: false, starting: false, transcribing: false } },
    startup_ui_ready: { value: null },
  };
}

/** Where the page tests write their screenshots for a person to look at. */
export function screenshotFolder(): string {
  const folder = process.env.UI_SCREENSHOT_DIR ?? join(tmpdir(), 'velutrin-ui-screenshots');
  mkdirSync(folder, { recursive: true });
  return folder;
}

/**
 * One browser and one page server for a test file, closed after its last
 * test, and the contexts its tests open, closed when each test ends: a long
 * file that kept a renderer alive for every test it had run starved its
 * later tests on a busy machine.
 */
export function useBrowserAndPages() {
  let browser: Browser;
  let pages: Awaited<ReturnType<typeof servePages>>;
  const contexts: BrowserContext[] = [];
  const closeContexts = async () => {
    for (const context of contexts.splice(0)) await context.close();
  };

  beforeAll(async () => {
    pages = await servePages(process.env.UI_DIST!);
    browser = await launchBrowser();
  });
  afterEach(closeContexts);
  afterAll(async () => {
    await closeContexts();
    await browser?.close();
    await pages?.close();
  });

  return {
    browser: () => browser,
    url: () => pages.url,
    /** A fresh context, closed when the test ends. */
    async newContext(options: BrowserContextOptions): Promise<BrowserContext> {
      const context = await browser.newContext(options);
      contexts.push(context);
      return context;
    },
  };
}

// What the web views report: WebView2 on Windows 11, WebKitGTK on a Linux desktop.
export const WINDOWS_WEB_VIEW = 'Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/131.0.0.0 Safari/537.36 Edg/131.0.0.0';
export const LINUX_WEB_VIEW = 'Mozilla/5.0 (X11; Ubuntu; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.0 Safari/605.1.15';

/**
 * `openPage` loads a page under a stand-in host in a context of its own;
 * `newContext` gives a test a fresh context.
 */
export function usePageBrowser() {
  const shared = useBrowserAndPages();

  /**
   * Loads the page of `label` in a new context; `viewport` is the window's
   * size, `userAgent` the web view's (Chromium's own here says Linux).
   */
  async function openPage(label: string, script: Script, options: { viewport: { width: number; height: number }; dark?: boolean; userAgent?: string }) {
    const context = await shared.newContext({
      viewport: options.viewport,
      colorScheme: options.dark ? 'dark' : 'light',
      reducedMotion: 'reduce',
      userAgent: options.userAgent,
    });
    const host = await StandInHost.open(context, shared.url(), label, script);
    await host.load();
    return host;
  }

  return { openPage, url: shared.url, newContext: shared.newContext };
}
