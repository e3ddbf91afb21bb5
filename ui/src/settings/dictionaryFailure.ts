// Why a dictionary edit failed, in the page's language. The back end answers
// with its own English texts: the ones it always gives are known here by
// their words and said in the user's language; any other is the system's
// own text of a failed folder creation or write, shown as it came.

/** What the status line says after the word "failed": a text key, and a detail shown as it came. */
export interface DictionaryFailure {
  reasonKey: string | null;
  detail: string;
}

const KNOWN: ReadonlyArray<readonly [words: string, key: string]> = [
  ['Word must contain letters or digits.', 'settings.dictionaries.needsLetters'],
  ['Word must fit on one line.', 'settings.dictionaries.oneLine'],
  ['Unknown dictionary language.', 'settings.dictionaries.unknownLanguage'],
  // Followed by ": " and the file with the system's reason.
  ['The user dictionary cannot be read, so nothing was changed', 'settings.dictionaries.unreadable'],
];

export function dictionaryFailureOf(text: string): DictionaryFailure {
  for (const [words, key] of KNOWN) {
    if (text.startsWith(words)) return { reasonKey: key, detail: text.slice(words.length).replace(/^:\s*/, '').trim() };
  }
  return { reasonKey: null, detail: text.trim() };
}
