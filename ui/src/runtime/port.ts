// The one message port between a page and its host. Every host gives the page
// the same object, shaped like the Windows web view's `window.chrome.webview`;
// messages are JSON texts delivered in the order sent, in both directions.
// Everything above this file is identical under every host.

export type HostMessage =
  | { kind: 'hello'; label: string }
  | { kind: 'reply'; id: number; ok: true; value?: unknown; bytes?: string }
  | { kind: 'reply'; id: number; ok: false; error: string }
  | { kind: 'event'; event: string; payload: unknown }
  | { kind: 'channel'; channel: number; payload: unknown };

export type PageMessage =
  | { kind: 'invoke'; id: number; command: string; args: Record<string, unknown> }
  | { kind: 'window'; id: number; op: string; args: Record<string, unknown> };

export interface WebViewPort {
  postMessage(message: unknown): void;
  addEventListener(type: 'message', listener: (event: { data: unknown }) => void): void;
}

declare global {
  interface Window {
    chrome?: { webview?: WebViewPort };
  }
}

export function findHostPort(): WebViewPort | undefined {
  return typeof window === 'undefined' ? undefined : window.chrome?.webview;
}

/** Parses one host message; anything malformed is dropped, never thrown. */
export function parseHostMessage(data: unknown): HostMessage | undefined {
  let value: unknown = data;
  if (typeof data === 'string') {
    try {
      value = JSON.parse(data);
    } catch {
      return undefined;
    }
  }
  if (value === null || typeof value !== 'object' || Array.isArray(value)) return undefined;
  const message = value as Record<string, unknown>;
  switch (message.kind) {
    case 'hello':
      return typeof message.label === 'string' ? (message as HostMessage) : undefined;
    case 'reply':
      if (typeof message.id !== 'number') return undefined;
      if (message.ok === true) return message as HostMessage;
      if (message.ok === false) {
        return { kind: 'reply', id: message.id, ok: false, error: String(message.error ?? '') };
      }
      return undefined;
    case 'event':
      return typeof message.event === 'string' ? (message as HostMessage) : undefined;
    case 'channel':
      return typeof message.channel === 'number' ? (message as HostMessage) : undefined;
    default:
      return undefined;
  }
}
