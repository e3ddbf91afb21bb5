import { describe, expect, it } from 'vitest';
import {
  actionErrorCode,
  deferErrorCode,
  downloadPercent,
  isUpdateBusy,
  shownTimestamp,
  statusLineKey,
} from '../../../ui/src/updates/updateStatus';

describe('the updates panel is busy', () => {
  it.each([
    [false, 'idle', false],
    [false, 'current', false],
    [false, 'available', false],
    [false, 'check_failed', false],
    [false, 'checking', true],
    [false, 'downloading', true],
    [false, 'installing', true],
    [false, 'installer_started', true],
    [true, 'idle', true],
    [true, undefined, true],
    [false, undefined, false],
  ])('pending %s, state %s → %s', (pending, state, busy) => {
    expect(isUpdateBusy(pending, state === undefined ? null : { state })).toBe(busy);
  });
});

describe('download percent', () => {
  it.each([
    [{ downloaded: 10, total: null }, null],
    [{ downloaded: 10, total: 0 }, null],
    [{ downloaded: 10 }, null],
    [{ downloaded: 50, total: 100 }, 50],
    [{ downloaded: 101, total: 100 }, 100],
    [{ downloaded: 1, total: 3 }, 33],
    [{ downloaded: 2, total: 3 }, 67],
    [{ downloaded: 0, total: 3 }, 0],
    [{ downloaded: null, total: 3 }, 0],
    [{ downloaded: Number.NaN, total: 3 }, null],
  ])('%j → %s', (status, percent) => {
    expect(downloadPercent(status)).toBe(percent);
  });
});

describe('rejections', () => {
  it.each([
    ['busy', 'busy', 'busy'],
    ['check_failed', 'check_failed', 'defer_failed'],
    ['download_failed', 'download_failed', 'defer_failed'],
    ['install_failed', 'install_failed', 'defer_failed'],
    ['unsafe_location', 'unsafe_location', 'defer_failed'],
    ['network down', 'unavailable', 'defer_failed'],
    ['BUSY', 'unavailable', 'defer_failed'],
    ['', 'unavailable', 'defer_failed'],
  ])('%j → action %s, deferral %s', (text, action, deferral) => {
    expect(actionErrorCode(text)).toBe(action);
    expect(actionErrorCode(new Error(text))).toBe(action);
    expect(deferErrorCode(text)).toBe(deferral);
  });
});

describe('the status line', () => {
  it.each([
    [null, false, null, 'updates.checking'],
    [null, false, { state: 'current' }, 'updates.current'],
    [null, true, { state: 'current' }, 'updates.unavailable'],
    ['busy', true, { state: 'current' }, 'updates.busy'],
    ['defer_failed', false, { state: 'available' }, 'updates.defer_failed'],
  ])('error %s, poll failed %s, %j → %s', (errorCode, pollFailed, status, key) => {
    expect(statusLineKey(errorCode, pollFailed, status)).toBe(key);
  });

  it('shows only set, non-zero timestamps', () => {
    expect([shownTimestamp(0), shownTimestamp(null), shownTimestamp(undefined), shownTimestamp(Number.NaN), shownTimestamp(1700000000)]).toEqual([
      null,
      null,
      null,
      null,
      1700000000,
    ]);
  });
});
