// One browser-test session over the loopback host: the back end (the driver
// binary named by VELUTRIN_E2E_HOST, on a free port of its own), Debian's
// Chromium with a fresh profile, and pages opened at their window's address.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { createInterface } from 'node:readline';
import { chromium } from 'playwright-core';

const CHROMIUM_FLAGS = ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync'];

// Runs in the page: talks to the host through the page port only. Its call
// ids start far above the page runtime's own, so the two never meet.
export const portHelpers = () => {
  const port = window.chrome.webview;
  let nextId = 1_000_000;
  window.__e2e = { events: [], channels: [], hello: null, order: [] };
  port.addEventListener('message', (event) => {
    const message = typeof event.data === 'string' ? JSON.parse(event.data) : event.data;
    if (message.kind === 'event') window.__e2e.events.push(message);
    if (message.kind === 'channel') { window.__e2e.channels.push(message); window.__e2e.order.push('channel'); }
    if (message.kind === 'hello') window.__e2e.hello = message.label;
  });
  window.__e2e.send = (kind, body) => new Promise((resolve) => {
    const id = nextId++;
    const listener = (event) => {
      const message = typeof event.data === 'string' ? JSON.parse(event.data) : event.data;
      if (message.kind === 'reply' && message.id === id) {
        port.removeEventListener('message', listener);
        window.__e2e.order.push('reply');
        resolve(message);
      }
    };
    port.addEventListener('message', listener);
    port.postMessage(JSON.stringify({ kind, id, ...body }));
  });
};

// Polls `check` (which may be async) until it gives a truthy value; fails
// naming `what` after `timeoutMs`.
export async function until(check, what, timeoutMs = 10_000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) assert.fail(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 10));
  }
}

export class LoopbackSession {
  host;
  urls;
  browser;
  pages = {};

  // What the back end wrote to its standard error, when kept.
  hostLog = '';

  // `hostArgs` go to the back end's command line; `keepHostLog` keeps what
  // the back end logs in `hostLog` (still passed on to the test's output).
  static async start({ hostArgs = [], keepHostLog = false } = {}) {
    const session = new LoopbackSession();
    const binary = process.env.VELUTRIN_E2E_HOST;
    assert.ok(binary, 'VELUTRIN_E2E_HOST names the host binary');
    session.urls = await new Promise((resolve, reject) => {
      session.host = spawn(binary, hostArgs, { stdio: ['pipe', 'pipe', keepHostLog ? 'pipe' : 'inherit'] });
      session.host.stderr?.on('data', (chunk) => {
        session.hostLog += chunk.toString();
        process.stderr.write(chunk);
      });
      session.host.on('error', reject);
      session.host.on('exit', (code) => reject(new Error(`the back end ended with ${code} before it was ready`)));
      createInterface({ input: session.host.stdout }).once('line', (line) => resolve(JSON.parse(line)));
    });
    session.browser = await chromium.launch({ executablePath: process.env.CHROMIUM || '/usr/bin/chromium', args: CHROMIUM_FLAGS });
    return session;
  }

  // Opens the window's page in a context of its own (`clock`: page time
  // stands still from the start and moves only by `page.clock.runFor`;
  // `viewport`: the window's size, when a test needs a known one), and
  // gives it the port helpers.
  async open(label, { clock = false, viewport } = {}) {
    assert.ok(this.urls[label], `the back end has a window ${label}`);
    const context = await this.browser.newContext(viewport ? { viewport } : {});
    const page = await context.newPage();
    const errors = [];
    page.on('pageerror', (error) => errors.push(error));
    // What went wrong inside a page shows in the test's output.
    page.on('console', (message) => {
      if (message.type() === 'error') process.stderr.write(`[${label}] console: ${message.text()}\n`);
    });
    page.on('requestfailed', (request) => {
      process.stderr.write(`[${label}] ${request.method()} ${new URL(request.url()).pathname} failed: ${request.failure()?.errorText}\n`);
    });
    if (clock) {
      await page.clock.install({ time: new Date('2026-01-05T10:00:00Z') });
      await page.clock.pauseAt(new Date('2026-01-05T10:00:01Z'));
    }
    await page.goto(this.urls[label]);
    await page.waitForFunction(() => window.chrome && window.chrome.webview);
    await page.evaluate(portHelpers);
    this.pages[label] = page;
    return { page, errors };
  }

  // A call from the page of `label`, answered with the whole reply frame.
  invoke(label, command, args = {}) {
    return this.pages[label].evaluate(([c, a]) => window.__e2e.send('invoke', { command: c, args: a }), [command, args]);
  }

  // A call that must succeed; gives its value.
  async call(label, command, args = {}) {
    const reply = await this.invoke(label, command, args);
    assert.equal(reply.ok, true, `${command}: ${reply.error}`);
    return reply.value;
  }

  async stop() {
    await this.browser?.close();
    this.host?.removeAllListeners('exit');
    this.host?.stdin.end();
  }
}
