// Pages show images only from data they hold: inline image data or object
// URLs. Any other address (http:, file:, javascript:) is never used.
const SAFE_IMAGE = /^(data:image\/[a-z0-9.+-]+[;,]|blob:)/i;

export function safeImageSource(url: unknown): string {
  return typeof url === 'string' && SAFE_IMAGE.test(url.trim()) ? url.trim() : '';
}
