import { describe, expect, it } from 'vitest';
import { cleanProgress, COMPLETE_PROGRESS } from '../../../ui/src/voice/voiceProgress';
import {
  formatDownloadProgress as progressText,
  mergeDownloadProgress as mergeProgress,
  partialDownloadProgress as partialProgress,
  type ModelDownloadProgress,
} from '../../../ui/src/runtime/downloadProgress';
import { correctionHotkeyText, voiceHotkeyText } from '../../../ui/src/runtime/shortcutTexts';
import { translatorFor } from '../../../ui/src/runtime/i18n';

const report = (fields: Partial<ModelDownloadProgress>): ModelDownloadProgress => ({
  downloaded: 0,
  total: 1000,
  percentage: 0,
  stage: 'downloading',
  resumable: false,
  indeterminate: false,
  ...fields,
});

describe('mergeProgress keeps the furthest report', () => {
  const at500 = report({ downloaded: 500, percentage: 50 });
  it.each([
    ['no incoming', at500, null, at500],
    ['no current', null, at500, at500],
    ['extracting beats a larger download', at500, report({ stage: 'extracting', downloaded: 10, percentage: 96 }), 'incoming'],
    ['a download never undoes extracting', report({ stage: 'extracting', downloaded: 10, percentage: 96 }), at500, 'current'],
    ['more bytes win', at500, report({ downloaded: 600, percentage: 60 }), 'incoming'],
    ['fewer bytes lose', at500, report({ downloaded: 400, percentage: 40 }), 'current'],
    ['a larger total wins', at500, report({ downloaded: 10, total: 2000 }), 'incoming'],
    ['equal bytes, higher percent wins', at500, report({ downloaded: 500, percentage: 51 }), 'incoming'],
    ['equal bytes, lower percent loses', at500, report({ downloaded: 500, percentage: 49 }), 'current'],
    ['complete is sticky', COMPLETE_PROGRESS, report({ downloaded: 900, total: 5000, percentage: 90 }), 'current'],
    ['complete always arrives', at500, COMPLETE_PROGRESS, 'incoming'],
  ])('%s', (_name, current, incoming, expected) => {
    const merged = mergeProgress(current, incoming);
    const want = expected === 'incoming' ? incoming : expected === 'current' ? current : expected;
    expect(merged).toBe(want);
  });
});

describe('partialProgress', () => {
  it.each([
    [null, null],
    [{ model_installed: true, partial_download_bytes: 5, partial_download_total: 10 }, null],
    [{ partial_download_bytes: 5, partial_download_total: 0 }, null],
    [{ partial_download_bytes: 5 }, null],
    [{ partial_download_bytes: 50, partial_download_total: 100 }, { downloaded: 50, percentage: 47.5, resumable: true }],
    [{ partial_download_bytes: 100, partial_download_total: 100 }, { downloaded: 100, percentage: 95, resumable: true }],
    [{ partial_download_bytes: 150, partial_download_total: 100 }, { downloaded: 150, percentage: 95, resumable: true }],
    [{ partial_download_total: 100 }, { downloaded: 0, percentage: 0, resumable: false }],
  ])('%j → %j', (status, expected) => {
    const progress = partialProgress(status);
    if (expected === null) expect(progress).toBeNull();
    else expect(progress).toMatchObject({ ...expected, stage: 'downloading', indeterminate: false });
  });
});

describe('cleanProgress', () => {
  it('turns absent and non-finite fields into zero', () => {
    expect(cleanProgress({ downloaded: Number.NaN, percentage: undefined, total: 'x' })).toEqual({
      downloaded: 0,
      total: 0,
      percentage: 0,
      stage: 'downloading',
      resumable: false,
      indeterminate: false,
    });
    expect(cleanProgress(null)).toBeNull();
  });
});

describe('progressText', () => {
  const en = translatorFor('en');
  const MB = 1024 * 1024;
  it.each([
    ['no progress', null, null, 0, 'Checking archive size…'],
    ['complete', COMPLETE_PROGRESS, 0, 5000, 'Ready'],
    ['with total', report({ downloaded: 512 * 1024, total: 2048 * 1024 }), null, 0, 'Downloading: 512 KB / 2,048 KB · 25%'],
    ['without total', report({ downloaded: 3 * 1024, total: 0 }), null, 0, 'Downloading: 3 KB · size unknown'],
    ['resuming', report({ downloaded: 0, resumable: true }), null, 0, 'Resuming: 0 KB / 1 KB · 0%'],
    ['extracting', report({ stage: 'extracting', downloaded: 1024, total: 1024, resumable: true }), null, 0, 'Extracting: 1 KB / 1 KB · 100%'],
    ['slow speed, one decimal', report({ downloaded: 5 * 1024, total: 10 * 1024 }), 0, 1000, 'Downloading: 5 KB / 10 KB · 50% · avg speed: 5 KB/s · Left: 0:01'],
    ['KB/s from 10 up, no decimal', report({ downloaded: 123 * 1024 + 300, total: 0 }), 0, 1000, 'Downloading: 123 KB · size unknown · avg speed: 123 KB/s'],
    ['MB/s', report({ downloaded: 3.25 * MB, total: 100 * MB }), 0, 1000, 'Downloading: 3,328 KB / 102,400 KB · 3% · avg speed: 3.3 MB/s · Left: 0:30'],
    ['time left 59:59', report({ downloaded: 1024, total: 1024 + 3599 * 1024 }), 0, 1000, 'Downloading: 1 KB / 3,600 KB · 0% · avg speed: 1 KB/s · Left: 59:59'],
    ['time left 1:00:00', report({ downloaded: 1024, total: 1024 + 3600 * 1024 }), 0, 1000, 'Downloading: 1 KB / 3,601 KB · 0% · avg speed: 1 KB/s · Left: 1:00:00'],
    ['time left 0:05', report({ downloaded: 1024, total: 6 * 1024 }), 0, 1000, 'Downloading: 1 KB / 6 KB · 17% · avg speed: 1 KB/s · Left: 0:05'],
    ['nothing yet: no speed', report({ downloaded: 0 }), 0, 1000, 'Downloading: 0 KB / 1 KB · 0%'],
  ])('%s', (_name, progress, startedAt, now, text) => {
    expect(progressText(progress, startedAt, now, en, 'en')).toBe(text);
  });

  // A resume starts with bytes on disk: they are no speed.
  it.each([
    ['nothing arrived since the resume: no speed, no time left', 400, 'Resuming: 400 KB / 1,000 KB · 40%'],
    ['the speed of what arrived since', 500, 'Resuming: 500 KB / 1,000 KB · 50% · avg speed: 100 KB/s · Left: 0:05'],
  ])('%s', (_name, downloadedKb, text) => {
    const resumed = report({ downloaded: downloadedKb * 1024, total: 1000 * 1024, resumable: true });
    expect(progressText(resumed, 0, 1000, en, 'en', 400 * 1024)).toBe(text);
  });

  it('groups kilobytes in the page language', () => {
    const ru = translatorFor('ru');
    const text = progressText(report({ downloaded: 2048 * 1024, total: 4096 * 1024 }), null, 0, ru, 'ru');
    expect(text).toBe(`${ru('voice.downloadStageDownloading')}: 2\u00a0048 KB / 4\u00a0096 KB · 50%`);
  });
});

describe('shortcut texts of the help and voice pages', () => {
  it.each([
    [{ voice_hotkey_ctrl_enabled: true, voice_hotkey_alt_enabled: true }, 'Ctrl+Alt'],
    [{}, 'Ctrl+Shift'],
    [{ voice_hotkey_shift_enabled: true, voice_hotkey_vk: 112 }, 'Shift+F1'],
    [{ voice_hotkey_win_enabled: true }, 'Ctrl+Shift'],
  ])('voice %j → %s', (general, text) => {
    expect(voiceHotkeyText({ general })).toBe(text);
  });

  it.each([
    [{}, 'Alt+N'],
    [{ alt_n_hotkey_ctrl: true, alt_n_hotkey_vk: 77 }, 'Ctrl+M'],
    [{ alt_n_hotkey_alt: true }, 'Alt'],
  ])('correction %j → %s', (general, text) => {
    expect(correctionHotkeyText({ general })).toBe(text);
  });

  it('missing settings give the defaults', () => {
    expect([voiceHotkeyText(null), correctionHotkeyText(undefined)]).toEqual(['Ctrl+Shift', 'Alt+N']);
  });
});
