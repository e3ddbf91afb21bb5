import { hostConnection, markChannel, type ChannelHandler, type EventHandler } from './connection';

export type { EventDelivery, EventHandler, ChannelHandler } from './connection';
export type Unlisten = () => void;

/**
 * Calls a back-end command. Resolves with its JSON value (null for none) or an
 * ArrayBuffer for raw bytes; rejects with the command's error text.
 */
export function invokeCommand<T = unknown>(command: string, args: Record<string, unknown> = {}): Promise<T> {
  return hostConnection().invoke(command, args) as Promise<T>;
}

/** Subscribes to a back-end event; resolves with the operation that ends it. */
export function listenEvent(event: string, handler: EventHandler): Promise<Unlisten> {
  return Promise.resolve(hostConnection().listen(event, handler));
}

/** The text of a failed call: an error object's message, else the value as text. */
export function errorText(error: unknown): string {
  if (error instanceof Error) return error.message;
  if (error !== null && typeof error === 'object' && typeof (error as { message?: unknown }).message === 'string') {
    return (error as { message: string }).message;
  }
  return String(error);
}

/**
 * Ends a subscription once its registration has completed, also when the view
 * went away before that: the returned cleanup can be called at any time.
 */
export function subscription(registration: Promise<Unlisten>): Unlisten {
  let ended = false;
  let unlisten: Unlisten | undefined;
  registration.then(
    (stop) => {
      if (ended) stop();
      else unlisten = stop;
    },
    () => undefined,
  );
  return () => {
    if (ended) return;
    ended = true;
    unlisten?.();
    unlisten = undefined;
  };
}

/**
 * A per-call progress channel: pass it as an argument value (`onProgress`).
 * Messages reach the handler exactly once in the order the host sent them;
 * the channel unregisters when the call that carried it is answered, after
 * every message sent before the answer.
 */
export class ProgressChannel {
  readonly id: number;
  private handler: ChannelHandler;

  constructor(handler: ChannelHandler = () => undefined) {
    this.handler = handler;
    this.id = hostConnection().registerChannel((payload) => this.handler(payload));
    markChannel(this, this.id);
  }

  get onmessage(): ChannelHandler {
    return this.handler;
  }

  set onmessage(handler: ChannelHandler) {
    this.handler = handler;
  }
}
