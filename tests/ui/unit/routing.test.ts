import { describe, expect, it } from 'vitest';
import { viewForLabel } from '../../../ui/src/views/routes';
import { captureStateOf, LatestReplyGate } from '../../../ui/src/views/captureState';

describe('viewForLabel', () => {
  it.each([
    ['onboarding', 'onboarding'],
    ['history', 'history'],
    ['settings', 'settings'],
    ['capture_indicator', 'capture_indicator'],
    ['startup_indicator', 'startup_indicator'],
    ['voice_prompt', 'voice_prompt'],
    ['voice_install_notice', 'voice_install_notice'],
    ['screenshot_overlay', 'screenshot_overlay'],
    ['screenshot_editor', 'screenshot_editor'],
    ['launcher_bridge', 'launcher_bridge'],
    ['main', 'editor'],
    ['editor', 'editor'],
    ['Settings', 'editor'],
    ['foo', 'editor'],
    ['', 'editor'],
    ['constructor', 'editor'],
  ])('%j shows %s', (label, view) => {
    expect(viewForLabel(label)).toBe(view);
  });
});

describe('captureStateOf', () => {
  it.each([
    [{ transcribing: true, starting: true, recording: true }, 'transcribing'],
    [{ starting: true, recording: true }, 'starting'],
    [{ transcribing: true, recording: true }, 'transcribing'],
    [{ recording: true }, 'recording'],
    [{ transcribing: false, starting: false, recording: false }, 'hidden'],
    [null, 'hidden'],
    ['recording', 'hidden'],
  ])('%j is %s', (status, state) => {
    expect(captureStateOf(status)).toBe(state);
  });
});

describe('LatestReplyGate', () => {
  it('applies replies newer than the last applied and drops older ones', () => {
    const gate = new LatestReplyGate();
    const first = gate.next();
    const second = gate.next();
    const third = gate.next();
    expect(gate.accept(second)).toBe(true);
    expect(gate.accept(first)).toBe(false);
    expect(gate.accept(third)).toBe(true);
    expect(gate.accept(third)).toBe(false);
  });
});
