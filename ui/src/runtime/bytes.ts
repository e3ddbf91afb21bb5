// Byte results: the host sends raw bytes base64-encoded; pages accept a byte
// buffer, a byte array or a plain list of numbers 0-255 as a byte result.

export function base64ToArrayBuffer(text: string): ArrayBuffer {
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i += 1) bytes[i] = binary.charCodeAt(i);
  return bytes.buffer;
}

/** The bytes of a command result, or undefined when it is not a byte result. */
export function toBytes(value: unknown): Uint8Array | undefined {
  if (value instanceof ArrayBuffer) return new Uint8Array(value);
  if (value instanceof Uint8Array) return value;
  if (Array.isArray(value)) {
    const valid = value.every((n) => Number.isInteger(n) && n >= 0 && n <= 255);
    return valid ? Uint8Array.from(value as number[]) : undefined;
  }
  return undefined;
}
