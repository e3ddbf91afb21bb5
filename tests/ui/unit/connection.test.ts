import { describe, expect, it, vi } from 'vitest';
import { HostConnection, markChannel } from '../../../ui/src/runtime/connection';
import { subscription } from '../../../ui/src/runtime/bridge';
import { toBytes } from '../../../ui/src/runtime/bytes';
import type { WebViewPort } from '../../../ui/src/runtime/port';

class FakePort implements WebViewPort {
  readonly sent: Array<Record<string, unknown>> = [];
  private listener: ((event: { data: unknown }) => void) | undefined;
  postMessage(message: unknown): void {
    this.sent.push(JSON.parse(String(message)));
  }
  addEventListener(_type: 'message', listener: (event: { data: unknown }) => void): void {
    this.listener = listener;
  }
  deliver(message: unknown): void {
    this.listener?.({ data: typeof message === 'string' ? message : JSON.stringify(message) });
  }
}

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

function connect() {
  const port = new FakePort();
  return { port, connection: new HostConnection(port) };
}

describe('calls and replies', () => {
  it('numbers calls, sends them in order and settles each with its own reply', async () => {
    const { port, connection } = connect();
    const first = connection.invoke('get_app_config', {});
    const second = connection.invoke('get_voice_status', {});
    const third = connection.windowOperation('hide', {});
    expect(port.sent).toEqual([
      { kind: 'invoke', id: 1, command: 'get_app_config', args: {} },
      { kind: 'invoke', id: 2, command: 'get_voice_status', args: {} },
      { kind: 'window', id: 3, op: 'hide', args: {} },
    ]);
    port.deliver({ kind: 'reply', id: 2, ok: true, value: { recording: true } });
    port.deliver({ kind: 'reply', id: 3, ok: false, error: 'window.hide not allowed on window "settings"' });
    port.deliver({ kind: 'reply', id: 1, ok: true, value: null });
    await expect(second).resolves.toEqual({ recording: true });
    await expect(third).rejects.toBe('window.hide not allowed on window "settings"');
    await expect(first).resolves.toBeNull();
  });

  it('takes the first reply of a call and ignores a second or unknown one', async () => {
    const { port, connection } = connect();
    const call = connection.invoke('x', {});
    port.deliver({ kind: 'reply', id: 1, ok: true, value: 'first' });
    port.deliver({ kind: 'reply', id: 1, ok: false, error: 'second' });
    port.deliver({ kind: 'reply', id: 99, ok: true, value: 'nobody' });
    await expect(call).resolves.toBe('first');
  });

  it('turns a bytes reply into an ArrayBuffer', async () => {
    const { port, connection } = connect();
    const call = connection.invoke('take_pending_screenshot_png', {});
    port.deliver({ kind: 'reply', id: 1, ok: true, bytes: btoa('\x89PNG\x00\xff') });
    const value = await call;
    expect(value).toBeInstanceOf(ArrayBuffer);
    expect([...new Uint8Array(value as ArrayBuffer)]).toEqual([0x89, 0x50, 0x4e, 0x47, 0, 0xff]);
  });

  it('drops malformed messages without disturbing later ones', async () => {
    const { port, connection } = connect();
    const call = connection.invoke('x', {});
    port.deliver('not json');
    port.deliver('[1,2]');
    port.deliver({ kind: 'reply', id: 'one', ok: true });
    port.deliver({ kind: 'mystery' });
    port.deliver({ kind: 'reply', id: 1, ok: true, value: 5 });
    await expect(call).resolves.toBe(5);
  });

  it('rejects at once without a host', async () => {
    await expect(new HostConnection(undefined).invoke('x', {})).rejects.toBe('no host connection');
  });

  it('accepts messages the host posted as objects', async () => {
    const port = new FakePort();
    let listener: ((event: { data: unknown }) => void) | undefined;
    port.addEventListener = (_type, l) => { listener = l; };
    const connection = new HostConnection(port);
    const call = connection.invoke('x', {});
    listener?.({ data: { kind: 'reply', id: 1, ok: true, value: 'object' } });
    await expect(call).resolves.toBe('object');
  });
});

describe('the window label', () => {
  it('comes from the first hello and never changes', async () => {
    const { port, connection } = connect();
    const known = connection.whenLabelKnown();
    expect(connection.windowLabel).toBe('');
    port.deliver({ kind: 'hello', label: 'settings' });
    port.deliver({ kind: 'hello', label: 'screenshot_editor' });
    await expect(known).resolves.toBe('settings');
    expect(connection.windowLabel).toBe('settings');
    await expect(connection.whenLabelKnown()).resolves.toBe('settings');
  });
});

describe('events', () => {
  it('reach every listener of the name with the payload, in arrival order', () => {
    const { port, connection } = connect();
    const seen: unknown[] = [];
    connection.listen('app-theme-changed', ({ payload }) => seen.push(['a', payload]));
    connection.listen('app-theme-changed', ({ payload }) => seen.push(['b', payload]));
    connection.listen('other', () => seen.push('other'));
    port.deliver({ kind: 'event', event: 'app-theme-changed', payload: 'dark' });
    port.deliver({ kind: 'event', event: 'app-theme-changed', payload: 'light' });
    expect(seen).toEqual([['a', 'dark'], ['b', 'dark'], ['a', 'light'], ['b', 'light']]);
  });

  it('keep going when one handler throws', () => {
    const { port, connection } = connect();
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const seen: unknown[] = [];
    connection.listen('e', () => { throw new Error('boom'); });
    connection.listen('e', ({ payload }) => seen.push(payload));
    port.deliver({ kind: 'event', event: 'e', payload: 1 });
    expect(seen).toEqual([1]);
    error.mockRestore();
  });

  it('stop at unlisten, also when the view went away before registration completed', async () => {
    const { port, connection } = connect();
    const seen: unknown[] = [];
    // The view unmounts in the same tick it subscribed.
    const stop = subscription(Promise.resolve(connection.listen('e', ({ payload }) => seen.push(payload))));
    stop();
    await flush();
    port.deliver({ kind: 'event', event: 'e', payload: 'late' });
    expect(seen).toEqual([]);
    expect(connection.listenerCount('e')).toBe(0);
  });

  it('a handler registered twice is two subscriptions, each ended on its own', async () => {
    const { port, connection } = connect();
    const seen: unknown[] = [];
    const handler = ({ payload }: { payload: unknown }) => seen.push(payload);
    const first = connection.listen('e', handler);
    connection.listen('e', handler);
    first();
    port.deliver({ kind: 'event', event: 'e', payload: 1 });
    expect(seen).toEqual([1]);
  });
});

describe('progress channels', () => {
  function channelArgument(connection: HostConnection, handler: (payload: unknown) => void) {
    const id = connection.registerChannel(handler);
    const channel = { id };
    markChannel(channel, id);
    return channel;
  }

  it('travel as {"__channel": C}, deliver in order, and unregister at the reply', async () => {
    const { port, connection } = connect();
    const seen: unknown[] = [];
    const onProgress = channelArgument(connection, (payload) => seen.push(payload));
    const call = connection.invoke('download_parakeet_model', { onProgress });
    expect(port.sent[0]).toEqual({ kind: 'invoke', id: 1, command: 'download_parakeet_model', args: { onProgress: { __channel: onProgress.id } } });
    for (const n of [0, 1, 2]) port.deliver({ kind: 'channel', channel: onProgress.id, payload: { n } });
    port.deliver({ kind: 'reply', id: 1, ok: true, value: null });
    port.deliver({ kind: 'channel', channel: onProgress.id, payload: { n: 'after close' } });
    await call;
    expect(seen).toEqual([{ n: 0 }, { n: 1 }, { n: 2 }]);
  });

  it('take a replaced handler for later messages', () => {
    const { port, connection } = connect();
    const seen: unknown[] = [];
    const onProgress = channelArgument(connection, (payload) => seen.push(['old', payload]));
    void connection.invoke('download', { onProgress });
    port.deliver({ kind: 'channel', channel: onProgress.id, payload: 1 });
    connection.replaceChannelHandler(onProgress.id, (payload) => seen.push(['new', payload]));
    port.deliver({ kind: 'channel', channel: onProgress.id, payload: 2 });
    expect(seen).toEqual([['old', 1], ['new', 2]]);
  });

  it('unregister when the call fails', async () => {
    const { port, connection } = connect();
    const seen: unknown[] = [];
    const onProgress = channelArgument(connection, (payload) => seen.push(payload));
    const call = connection.invoke('download', { onProgress });
    port.deliver({ kind: 'reply', id: 1, ok: false, error: 'offline' });
    port.deliver({ kind: 'channel', channel: onProgress.id, payload: 'late' });
    await expect(call).rejects.toBe('offline');
    expect(seen).toEqual([]);
  });
});

describe('toBytes', () => {
  it.each([
    [new Uint8Array([1, 2]).buffer, [1, 2]],
    [new Uint8Array([3]), [3]],
    [[0, 255, 7], [0, 255, 7]],
    [[256], undefined],
    [[1.5], undefined],
    ['abc', undefined],
    [null, undefined],
  ])('%j', (value, expected) => {
    const bytes = toBytes(value);
    expect(bytes ? [...bytes] : undefined).toEqual(expected);
  });
});
