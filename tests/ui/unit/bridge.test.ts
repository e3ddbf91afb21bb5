import { beforeAll, describe, expect, it } from 'vitest';
import type { WebViewPort } from '../../../ui/src/runtime/port';

// The page's bridge functions over the page's one connection, with the port
// a host would put on window.chrome.webview.
const sent: Array<Record<string, unknown>> = [];
let toPage: ((event: { data: unknown }) => void) | undefined;
const port: WebViewPort = {
  postMessage: (text) => sent.push(JSON.parse(String(text))),
  addEventListener: (_type, listener) => { toPage = listener; },
};
const deliver = (frame: unknown) => toPage?.({ data: JSON.stringify(frame) });

let bridge: typeof import('../../../ui/src/runtime/bridge');

beforeAll(async () => {
  (globalThis as Record<string, unknown>).window = { chrome: { webview: port } };
  bridge = await import('../../../ui/src/runtime/bridge');
});

describe('invokeCommand with a ProgressChannel', () => {
  it('passes the channel as {"__channel": C}, delivers in order to the current handler, then unregisters', async () => {
    const seen: unknown[] = [];
    const channel = new bridge.ProgressChannel((payload) => seen.push(['first', payload]));
    const call = bridge.invokeCommand('download_parakeet_model', { onProgress: channel });
    const message = sent.at(-1)!;
    expect(message).toMatchObject({ kind: 'invoke', command: 'download_parakeet_model', args: { onProgress: { __channel: channel.id } } });
    deliver({ kind: 'channel', channel: channel.id, payload: { downloaded: 1 } });
    channel.onmessage = (payload) => seen.push(['second', payload]);
    deliver({ kind: 'channel', channel: channel.id, payload: { downloaded: 2 } });
    deliver({ kind: 'reply', id: message.id, ok: true, value: null });
    deliver({ kind: 'channel', channel: channel.id, payload: { downloaded: 3 } });
    await expect(call).resolves.toBeNull();
    expect(seen).toEqual([['first', { downloaded: 1 }], ['second', { downloaded: 2 }]]);
  });

  it('gives every call its own id and each channel its own number', () => {
    const a = new bridge.ProgressChannel();
    const b = new bridge.ProgressChannel();
    expect(a.id).not.toBe(b.id);
    void bridge.invokeCommand('one');
    void bridge.invokeCommand('two');
    const [x, y] = sent.slice(-2);
    expect(y.id).toBe((x.id as number) + 1);
    expect(x.args).toEqual({});
  });
});

describe('listenEvent', () => {
  it('resolves with an unlisten that ends the subscription', async () => {
    const seen: unknown[] = [];
    const unlisten = await bridge.listenEvent('app-language-changed', ({ payload }) => seen.push(payload));
    deliver({ kind: 'event', event: 'app-language-changed', payload: 'ru' });
    unlisten();
    deliver({ kind: 'event', event: 'app-language-changed', payload: 'de' });
    expect(seen).toEqual(['ru']);
  });
});

describe('errorText', () => {
  it.each([
    ['command get_x not found', 'command get_x not found'],
    [new Error('boom'), 'boom'],
    [{ message: 'shaped like an error' }, 'shaped like an error'],
    [42, '42'],
    [null, 'null'],
  ])('%j is %j', (error, text) => {
    expect(bridge.errorText(error)).toBe(text);
  });
});
