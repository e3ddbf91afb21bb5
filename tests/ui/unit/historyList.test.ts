import { describe, expect, it } from 'vitest';
import {
  choiceAfterReload,
  entryAfterKey,
  filterEntries,
  highlightedEntry,
  listShareAt,
  pruneToIds,
  type ClipboardEntry,
} from '../../../ui/src/history/historyList';

const entry = (id: string, content: string, summary = content): ClipboardEntry => ({ id, timestamp: 0, kind: 'text', content, summary });
const LIST = [entry('a', 'Hello abc'), entry('b', 'x', 'ABC summary'), entry('c', 'nospace'), entry('d', 'tail end')];
const ids = (list: readonly ClipboardEntry[]) => list.map((item) => item.id);

describe('search', () => {
  it.each([
    ['', ['a', 'b', 'c', 'd']],
    ['ABC', ['a', 'b']],
    ['abc', ['a', 'b']],
    [' ', ['a', 'b', 'd']],
    ['zzz', []],
    ['  end', []],
  ])('%j finds %j', (search, expected) => {
    expect(ids(filterEntries(LIST, search))).toEqual(expected);
  });
});

describe('highlight and keys', () => {
  it('the selected entry when listed, else the first, else none', () => {
    expect(highlightedEntry(LIST, 'c')?.id).toBe('c');
    expect(highlightedEntry(filterEntries(LIST, 'abc'), 'c')?.id).toBe('a');
    expect(highlightedEntry([], 'c')).toBeNull();
  });

  it.each([
    ['ArrowDown', 'a', 'b'],
    ['ArrowDown', 'd', 'd'],
    ['ArrowUp', 'a', 'a'],
    ['ArrowUp', 'c', 'b'],
    ['Home', 'c', 'a'],
    ['End', 'a', 'd'],
    ['Enter', 'a', null],
  ])('%s from %s → %s', (key, from, to) => {
    expect(entryAfterKey(LIST, highlightedEntry(LIST, from), key)?.id ?? null).toBe(to);
  });

  it('keys do nothing on an empty list', () => {
    expect(['ArrowDown', 'ArrowUp', 'Home', 'End'].map((key) => entryAfterKey([], null, key))).toEqual([null, null, null, null]);
  });

  // A choice stays while its entry does; without one the highlight is the newest.
  it.each([
    ['c', ['n', 'a', 'c'], 'c', 'c'],
    ['b', ['a', 'c'], null, 'a'],
    [null, ['n', 'c'], null, 'n'],
    ['a', [], null, null],
  ])('choice %s after a reload of %j is %s, highlighting %s', (chosen, listed, choice, shown) => {
    const list = listed.map((id) => entry(id, id));
    expect(choiceAfterReload(list, chosen)).toBe(choice);
    expect(highlightedEntry(list, choiceAfterReload(list, chosen))?.id ?? null).toBe(shown);
  });
});

describe('splitter and cache', () => {
  it.each([
    [0, 45],
    [100, 45],
    [300, 60],
    [450, 82],
    [9999, 82],
  ])('pointer at %i of a 500 px body from 0 → %i %%', (y, share) => {
    expect(listShareAt(y, 0, 500)).toBe(share);
  });

  it('keeps only the ids still listed', () => {
    const cache = new Map([['a', 'data:1'], ['gone', 'data:2'], ['c', 'data:3']]);
    expect([...pruneToIds(cache, LIST).keys()]).toEqual(['a', 'c']);
  });
});
