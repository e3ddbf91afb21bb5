import { base64ToArrayBuffer } from './bytes';
import { findHostPort, parseHostMessage, type HostMessage, type PageMessage, type WebViewPort } from './port';

type Pending = {
  resolve: (value: unknown) => void;
  reject: (error: string) => void;
  channels: number[];
};

export type EventDelivery = { payload: unknown };
export type EventHandler = (delivery: EventDelivery) => void;
export type ChannelHandler = (payload: unknown) => void;

const NO_HOST = 'no host connection';

/**
 * One page's side of the host port: numbers calls, routes each reply to its
 * call exactly once, hands events to their listeners and channel messages to
 * their channel. The port delivers in send order, so arrival order is the
 * host's order; a channel's messages all arrive before the reply of the call
 * that carried it, which is when the channel unregisters.
 */
export class HostConnection {
  private nextId = 1;
  private nextChannel = 1;
  private readonly pending = new Map<number, Pending>();
  private readonly listeners = new Map<string, Set<EventHandler>>();
  private readonly channels = new Map<number, ChannelHandler>();
  private label: string | undefined;
  private readonly labelWaiters: Array<(label: string) => void> = [];

  constructor(private readonly port: WebViewPort | undefined) {
    port?.addEventListener('message', (event) => this.receive(event.data));
  }

  get windowLabel(): string {
    return this.label ?? '';
  }

  /** Resolves with the window label from the host's hello message. */
  whenLabelKnown(): Promise<string> {
    if (this.label !== undefined) return Promise.resolve(this.label);
    return new Promise((resolve) => this.labelWaiters.push(resolve));
  }

  invoke(command: string, args: Record<string, unknown>): Promise<unknown> {
    return this.send((id) => ({ kind: 'invoke', id, command, args }));
  }

  windowOperation(op: string, args: Record<string, unknown>): Promise<unknown> {
    return this.send((id) => ({ kind: 'window', id, op, args }));
  }

  listen(event: string, handler: EventHandler): () => void {
    let set = this.listeners.get(event);
    if (!set) {
      set = new Set();
      this.listeners.set(event, set);
    }
    // A wrapper per registration, so the same handler registered twice is
    // two subscriptions and each unlisten removes exactly its own.
    const entry: EventHandler = (delivery) => handler(delivery);
    set.add(entry);
    return () => {
      const current = this.listeners.get(event);
      current?.delete(entry);
      if (current && current.size === 0) this.listeners.delete(event);
    };
  }

  registerChannel(handler: ChannelHandler): number {
    const id = this.nextChannel;
    this.nextChannel += 1;
    this.channels.set(id, handler);
    return id;
  }

  replaceChannelHandler(id: number, handler: ChannelHandler): void {
    if (this.channels.has(id)) this.channels.set(id, handler);
  }

  unregisterChannel(id: number): void {
    this.channels.delete(id);
  }

  listenerCount(event: string): number {
    return this.listeners.get(event)?.size ?? 0;
  }

  private send(build: (id: number) => PageMessage): Promise<unknown> {
    if (!this.port) return Promise.reject(NO_HOST);
    const id = this.nextId;
    this.nextId += 1;
    const message = build(id);
    let text: string;
    const channels: number[] = [];
    try {
      text = JSON.stringify(message, (_key, value: unknown) => {
        const channel = channelIdOf(value);
        if (channel !== undefined) {
          channels.push(channel);
          return { __channel: channel };
        }
        return value;
      });
    } catch (error) {
      return Promise.reject(error instanceof Error ? error.message : String(error));
    }
    return new Promise((resolve, reject) => {
      this.pending.set(id, { resolve, reject, channels });
      try {
        this.port!.postMessage(text);
      } catch (error) {
        this.pending.delete(id);
        for (const channel of channels) this.channels.delete(channel);
        reject(error instanceof Error ? error.message : String(error));
      }
    });
  }

  private receive(data: unknown): void {
    const message = parseHostMessage(data);
    if (!message) return;
    switch (message.kind) {
      case 'hello':
        this.greet(message.label);
        return;
      case 'reply':
        this.settle(message);
        return;
      case 'event':
        this.dispatchEvent(message.event, message.payload);
        return;
      case 'channel':
        this.dispatchChannel(message.channel, message.payload);
        return;
    }
  }

  private greet(label: string): void {
    // The label is the window's for the life of the page: a repeated hello
    // cannot move the page to another view.
    if (this.label !== undefined) return;
    this.label = label;
    for (const waiter of this.labelWaiters.splice(0)) waiter(label);
  }

  private settle(message: Extract<HostMessage, { kind: 'reply' }>): void {
    const call = this.pending.get(message.id);
    if (!call) return; // a second reply to the same call is ignored
    this.pending.delete(message.id);
    for (const channel of call.channels) this.channels.delete(channel);
    if (!message.ok) {
      call.reject(message.error);
      return;
    }
    if (typeof message.bytes === 'string') {
      try {
        call.resolve(base64ToArrayBuffer(message.bytes));
      } catch {
        call.reject('invalid byte reply');
      }
      return;
    }
    call.resolve(message.value === undefined ? null : message.value);
  }

  private dispatchEvent(event: string, payload: unknown): void {
    const set = this.listeners.get(event);
    if (!set) return;
    for (const handler of [...set]) {
      try {
        handler({ payload });
      } catch (error) {
        console.error(`handler of "${event}" failed`, error);
      }
    }
  }

  private dispatchChannel(channel: number, payload: unknown): void {
    const handler = this.channels.get(channel);
    if (!handler) return;
    try {
      handler(payload);
    } catch (error) {
      console.error('progress handler failed', error);
    }
  }
}

const channelIds = new WeakMap<object, number>();

export function markChannel(target: object, id: number): void {
  channelIds.set(target, id);
}

function channelIdOf(value: unknown): number | undefined {
  return value !== null && typeof value === 'object' ? channelIds.get(value) : undefined;
}

let pageConnection: HostConnection | undefined;

/** The page's one connection to its host, created on first use. */
export function hostConnection(): HostConnection {
  pageConnection ??= new HostConnection(findHostPort());
  return pageConnection;
}
