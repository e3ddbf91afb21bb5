// The hotkey model of the pages and its display rules.
import { KEY_NAME_TO_VK, VK_NAMES } from 'virtual:key-table';

export interface HotkeySpec {
  ctrl: boolean;
  alt: boolean;
  shift: boolean;
  win: boolean;
  vk: number;
  scanCode: number;
  keyLabel: string;
}

export const EMPTY_HOTKEY: Readonly<HotkeySpec> = Object.freeze({
  ctrl: false,
  alt: false,
  shift: false,
  win: false,
  vk: 0,
  scanCode: 0,
  keyLabel: '',
});

export type ModifierName = 'ctrl' | 'alt' | 'shift' | 'win';

export interface NormalizeOptions {
  allowWin?: boolean;
  forceModifiers?: Partial<Record<ModifierName, boolean>>;
}

/** A captured hotkey as the back end reports it. */
export interface CapturedHotkey {
  ctrl?: boolean;
  alt?: boolean;
  shift?: boolean;
  win?: boolean;
  vk?: number;
  scan_code?: number;
  label?: string;
}

// The key names come from the program's own table, generated at build time.
export { KEY_NAME_TO_VK };

const asCount = (value: unknown): number =>
  typeof value === 'number' && Number.isFinite(value) && value > 0 ? Math.floor(value) : 0;

export function vkKeyName(vk: number): string {
  if ((vk >= 48 && vk <= 57) || (vk >= 65 && vk <= 90)) return String.fromCharCode(vk);
  if (vk >= 112 && vk <= 135) return `F${vk - 111}`;
  if (vk >= 96 && vk <= 105) return `Num ${vk - 96}`;
  const named = Object.prototype.hasOwnProperty.call(VK_NAMES, vk) ? VK_NAMES[vk] : undefined;
  return named ?? `VK 0x${vk.toString(16).toUpperCase()}`;
}

export function scanKeyName(scanCode: number): string {
  return `scan 0x${(scanCode & 0xff).toString(16).toUpperCase().padStart(2, '0')}`;
}

export function normalizeHotkey(value?: Partial<HotkeySpec> | null, options: NormalizeOptions = {}): HotkeySpec {
  const source: Partial<HotkeySpec> = value ?? {};
  const result: HotkeySpec = {
    ctrl: source.ctrl === true,
    alt: source.alt === true,
    shift: source.shift === true,
    win: source.win === true,
    vk: asCount(source.vk),
    scanCode: asCount(source.scanCode),
    keyLabel: typeof source.keyLabel === 'string' ? source.keyLabel.trim() : '',
  };
  if (options.allowWin !== true) result.win = false;
  for (const [name, on] of Object.entries(options.forceModifiers ?? {})) {
    if (name === 'ctrl' || name === 'alt' || name === 'shift' || name === 'win') result[name] = on === true;
  }
  if (result.vk > 0 && result.keyLabel === '') result.keyLabel = vkKeyName(result.vk);
  if (result.scanCode > 0 && result.keyLabel === '') result.keyLabel = scanKeyName(result.scanCode);
  return result;
}

export function hotkeyParts(hotkey: Partial<HotkeySpec> | null | undefined): string[] {
  const h = hotkey ?? {};
  const parts: string[] = [];
  if (h.ctrl) parts.push('Ctrl');
  if (h.alt) parts.push('Alt');
  if (h.shift) parts.push('Shift');
  if (h.win) parts.push('Win');
  const label = typeof h.keyLabel === 'string' ? h.keyLabel : '';
  const scanCode = asCount(h.scanCode);
  const vk = asCount(h.vk);
  if (scanCode > 0) parts.push(label || scanKeyName(scanCode));
  else if (vk > 0) parts.push(label || vkKeyName(vk));
  else if (label !== '') parts.push(label);
  return parts;
}

export function formatHotkey(hotkey: Partial<HotkeySpec> | null | undefined, fallback = ''): string {
  const parts = hotkeyParts(hotkey);
  return parts.length > 0 ? parts.join('+') : fallback;
}

export function hasHotkey(hotkey: Partial<HotkeySpec> | null | undefined): boolean {
  return hotkeyParts(hotkey).length > 0;
}

export function hotkeyIdentity(hotkey: Partial<HotkeySpec> | null | undefined): string {
  const h = hotkey ?? {};
  const bit = (on: unknown) => (on === true ? '1' : '0');
  return [bit(h.ctrl), bit(h.alt), bit(h.shift), bit(h.win), asCount(h.vk), asCount(h.scanCode)].join(':');
}

export interface KeyEventLike {
  key: string;
  code: string;
  ctrlKey?: boolean;
  altKey?: boolean;
  shiftKey?: boolean;
  metaKey?: boolean;
}

export function isModifierKeyEvent(event: Pick<KeyEventLike, 'key'>): boolean {
  return event.key === 'Control' || event.key === 'Shift' || event.key === 'Alt' || event.key === 'Meta';
}

const lookupVk = (name: string): number | undefined =>
  Object.prototype.hasOwnProperty.call(KEY_NAME_TO_VK, name) ? KEY_NAME_TO_VK[name] : undefined;

/** The key of a key press: its code and name; the physical position counts. */
export function keyFromKeyboardEvent(event: KeyEventLike): { vk: number; keyLabel: string } {
  if (isModifierKeyEvent(event)) return { vk: 0, keyLabel: '' };
  const code = event.code ?? '';
  const key = event.key ?? '';
  let match = /^Key([A-Z])$/.exec(code);
  if (match) return { vk: match[1].charCodeAt(0), keyLabel: match[1] };
  match = /^Digit([0-9])$/.exec(code);
  if (match) return { vk: match[1].charCodeAt(0), keyLabel: match[1] };
  match = /^F([1-9]|1[0-9]|2[0-4])$/.exec(key);
  if (match) return { vk: 111 + Number(match[1]), keyLabel: key };
  match = /^Numpad([0-9])$/.exec(code);
  if (match) return { vk: 96 + Number(match[1]), keyLabel: `Num ${match[1]}` };
  const vk = lookupVk(key) ?? lookupVk(code);
  if (vk !== undefined) return { vk, keyLabel: vkKeyName(vk) };
  const name = key.length === 1 ? key.toUpperCase() : key;
  if (/^[A-Z0-9]$/.test(name)) return { vk: name.charCodeAt(0), keyLabel: name };
  if (name === '' || name === 'Unidentified') return { vk: 0, keyLabel: '' };
  return { vk: 0, keyLabel: name };
}

export function hotkeyFromKeyboardEvent(event: KeyEventLike): HotkeySpec {
  const key = keyFromKeyboardEvent(event);
  return normalizeHotkey(
    {
      ctrl: event.ctrlKey === true,
      alt: event.altKey === true,
      shift: event.shiftKey === true,
      win: event.metaKey === true,
      vk: key.vk,
      keyLabel: key.keyLabel,
      scanCode: 0,
    },
    { allowWin: true },
  );
}

export function hotkeyFromCaptured(captured: CapturedHotkey | null | undefined): HotkeySpec {
  const c = captured ?? {};
  const vk = asCount(c.vk);
  const scan = asCount(c.scan_code);
  const scanCounts = scan > 0 && (vk === 0 || vk === 255);
  const hasKey = vk !== 0 || scanCounts;
  const pieces = (typeof c.label === 'string' ? c.label : '')
    .split('+')
    .map((piece) => piece.trim())
    .filter((piece) => piece !== '');
  const keyLabel = hasKey && pieces.length > 0 ? pieces[pieces.length - 1] : '';
  return normalizeHotkey({
    ctrl: c.ctrl === true,
    alt: c.alt === true,
    shift: c.shift === true,
    win: false,
    vk,
    scanCode: scanCounts ? scan : 0,
    keyLabel,
  });
}
