#!/usr/bin/env python3
"""Builds the two built-in word lists of the layout auto-switching.

Sources (Debian packages, scripts/deps/autoswitch.apt):
  - English words: wamerican-huge;
  - Russian words: hunspell-ru, every entry expanded with its suffix rules
    (below: hunspell's own unmunch misreads the UTF-8 conditions of these
    rules and loses forms as common as "станет" and "ищет");
  - how often a word is written: the unigram counts of Onboard's English and
    Russian word-prediction models (onboard-data).

Output: UTF-8, one lower-case word per line, every line ended by a single LF,
no blank lines, no duplicates, sorted by byte value.

The lists decide when a word typed in one layout is taken for a word of the
other, so besides being words they must not hide each other: every filter
below says why it is there. The accuracy benchmark (bench/autoswitch) shows
what each one does to running text.
"""
import argparse
import re
import sys

# Lower-case words of the language's letters only (names are lower-cased
# first): acronyms, and entries with digits, hyphens or apostrophes, are
# never one switchable word. 24 is the longest word the decision looks at;
# the few longer Russian words stay for the prefixes they give.
FORMS = {
    "en": re.compile(r"[a-z]{1,24}"),
    "ru": re.compile(r"[а-яё]+"),
}
# A single letter is a word only where the language has it as a word; the
# other letters are initials, list markers and variable names, and in the
# list they would hide the other language's one-letter words ("b" for "и").
ONE_LETTER_WORDS = {
    "en": {"a", "i"},
    "ru": {"а", "б", "в", "ж", "и", "к", "о", "с", "у", "я"},
}
# Two- and three-letter entries without a vowel are abbreviations (шт, кг,
# mr, st), which people write with a full stop, if at all.
VOWELS = {"en": set("aeiouy"), "ru": set("аеёиоуыэюя")}
SHORTEST_WITHOUT_VOWEL = 4

# The letter keys of the two layouts, US letter to Russian letter.
EN_TO_RU = dict(zip("qwertyuiopasdfghjklzxcvbnm", "йцукенгшщзфывапролдячсмить"))
RU_TO_EN = {ru: en for en, ru in EN_TO_RU.items()}


def twin(word, language):
    """The word typed on the same keys in the other layout, or None when a
    key of it gives punctuation there (such a word never collides)."""
    table = EN_TO_RU if language == "en" else RU_TO_EN
    letters = [table.get(c) for c in word]
    return None if None in letters else "".join(letters)


def english_words(word_file):
    with open(word_file, encoding="utf-8", errors="replace") as source:
        for line in source:
            yield line.rstrip("\r\n")


def suffix_rules(aff):
    """Flag -> [(condition, [(strip, add)])] from the SFX lines of a hunspell
    affix file (this dictionary has no prefixes and no continuation flags)."""
    rules = {}
    with open(aff, encoding="utf-8") as source:
        for line in source:
            fields = line.split()
            if len(fields) < 5 or fields[0] != "SFX":
                continue  # other directives, and the header line of each flag
            flag, strip, add, condition = fields[1], fields[2], fields[3], fields[4]
            strip = "" if strip == "0" else strip
            add = "" if add == "0" else add.split("/", 1)[0]
            rules.setdefault(flag, {}).setdefault(condition, []).append((strip, add))
    return {flag: [(re.compile(f"(?:{condition})\\Z"), pairs) for condition, pairs in by_condition.items()]
            for flag, by_condition in rules.items()}


def russian_words(dic, aff, forms):
    rules = suffix_rules(aff) if forms == "full" else {}
    with open(dic, encoding="utf-8", errors="replace") as source:
        next(source)  # the entry count
        for line in source:
            stem, _, flags = line.strip().partition("/")
            yield stem
            for flag in flags:
                for condition, pairs in rules.get(flag, ()):
                    if condition.search(stem):
                        for strip, add in pairs:
                            if stem.endswith(strip):
                                yield stem[:len(stem) - len(strip)] + add


def word_frequencies(model):
    """Occurrences per million words of each lower-case word, from the
    unigram section of an ARPA language model. Capitalised forms are left
    out: they are as often names (Bob, Eve) as sentence starts."""
    counts = {}
    in_unigrams = False
    with open(model, encoding="utf-8", errors="replace") as source:
        for line in source:
            line = line.strip()
            if line.startswith("\\"):
                in_unigrams = line == "\\1-grams:"
                continue
            fields = line.split()
            # <s>, </s>, <unk> and <num> are markers, not words.
            if in_unigrams and len(fields) == 2 and fields[0].isdigit() and not fields[1].startswith("<"):
                counts[fields[1]] = int(fields[0])
    total = sum(counts.values()) or 1
    frequencies = {word: count * 1e6 / total for word, count in counts.items() if word.islower()}
    # A word the model leaves out was seen fewer times than its rarest word:
    # count it at half of that.
    floor = min(counts.values(), default=1) * 0.5e6 / total
    return frequencies, floor


def name_as_word(word):
    """A name written with one capital (Moscow, Пушкин) as its lower-case word:
    people type names, and the switch decision compares lower-case words.
    Acronyms, and two-letter symbols such as Ru and Ir, keep their capitals,
    and the form below leaves them out."""
    is_name = len(word) > 2 and word[:1].isupper() and word[1:].islower()
    return word.lower() if is_name else word


def is_written_word(word, language):
    """Whether a word passes the one-letter and the vowel rule above."""
    if len(word) == 1:
        return word in ONE_LETTER_WORDS[language]
    return len(word) >= SHORTEST_WITHOUT_VOWEL or any(c in VOWELS[language] for c in word)


def settle_collisions(words, models, ratio):
    """Where a word of one list is typed on the same keys as a word of the
    other, the decision can only keep both: the rarer word would block the
    other's switch every time it is typed. The side written `ratio` times
    less often leaves its list (it then switches when typed: a false switch
    costs more than a miss, hence a ratio well above 1); comparable pairs
    stay, both really are written. (A left-out form whose stem and ending
    the decision knows stays known: the stem is a word in its own right.)"""
    (en_frequencies, en_floor), (ru_frequencies, ru_floor) = models["en"], models["ru"]
    dropped = {"en": set(), "ru": set()}
    for english in words["en"]:
        russian = twin(english, "en")
        if russian is None or russian not in words["ru"]:
            continue
        f_en = en_frequencies.get(english, en_floor)
        f_ru = ru_frequencies.get(russian, ru_floor)
        if f_en > ratio * f_ru:
            dropped["ru"].add(russian)
        elif f_ru > ratio * f_en:
            dropped["en"].add(english)
    return dropped


# The decision tries a stem only when it has at least 4 letters.
SHORTEST_STEM = 4


def decision_endings(source):
    """The endings the switch decision takes off a word to find a listed stem
    of at least 4 letters, read from its own tables, so that a form left out
    below is one the decision really finds."""
    text = open(source, encoding="utf-8").read()
    endings = {}
    for language, table in (("en", "kEnglishEndings"), ("ru", "kRussianEndings")):
        match = re.search(table + r"\{(.*?)\};", text, flags=re.DOTALL)
        if not match:
            sys.exit(f"{source} has no {table}")
        endings[language] = re.findall(r'"([^"]+)"', match.group(1))
    return endings


def stems(word, endings):
    """The stems the decision tries for a word: each ending it ends with
    (shorter than the word) taken off as often as it repeats."""
    for length in range(1, max(map(len, endings)) + 1):
        ending = word[-length:]
        if ending not in endings or len(ending.encode()) >= len(word.encode()):
            continue
        stem = word
        while stem.endswith(ending):
            stem = stem[:-length]
        if len(stem) >= SHORTEST_STEM:
            yield stem


def prefixes(words):
    """The decision's prefix sets: the first 5 letters of words longer than
    6, the first 6 of words longer than 8."""
    return ({w[:5] for w in words if len(w) > 6}, {w[:6] for w in words if len(w) > 8})


def without_derivable_forms(words, endings):
    """The words less every form the decision already knows from a listed
    stem and an ending (столами from стол): the same words are known, in a
    list a quarter smaller, so the embedded text and the sets stay small.
    A left-out form that alone gave a prefix comes back, so the prefix sets
    are unchanged too."""
    kept = set()
    for word in sorted(words, key=len):  # stems are shorter: decided first
        if not any(stem in kept for stem in stems(word, endings)):
            kept.add(word)
    wanted5, wanted6 = prefixes(words)
    have5, have6 = prefixes(kept)
    for word in sorted(words - kept, key=lambda w: (len(w), w)):
        if (len(word) > 8 and word[:6] not in have6) or (len(word) > 6 and word[:5] not in have5):
            kept.add(word)
            have5.add(word[:5])
            if len(word) > 8:
                have6.add(word[:6])
    assert (have5, have6) == (wanted5, wanted6)
    return kept


def write_list(path, words):
    ordered = sorted(words, key=lambda w: w.encode("utf-8"))
    with open(path, "w", encoding="utf-8", newline="\n") as out:
        for word in ordered:
            out.write(word + "\n")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--en-output", required=True)
    parser.add_argument("--ru-output", required=True)
    parser.add_argument("--word-file", required=True)
    parser.add_argument("--dic", required=True)
    parser.add_argument("--aff", required=True)
    parser.add_argument("--endings-source", required=True, help="switch_decision.cpp")
    parser.add_argument("--en-model", required=True)
    parser.add_argument("--ru-model", required=True)
    # Measurement knobs; the defaults are the ones the benchmark chose.
    parser.add_argument("--russian-forms", choices=["full", "base"], default="full")
    parser.add_argument("--collision-ratio", type=float, default=8.0)
    parser.add_argument("--no-names", action="store_true")
    parser.add_argument("--no-short-word-rules", action="store_true")
    parser.add_argument("--no-collisions", action="store_true")
    parser.add_argument("--keep-derivable-forms", action="store_true")
    args = parser.parse_args()

    sources = {
        "en": english_words(args.word_file),
        "ru": russian_words(args.dic, args.aff, args.russian_forms),
    }
    words = {}
    for language, source in sources.items():
        spelled = map(str if args.no_names else name_as_word, source)
        words[language] = {w for w in spelled if FORMS[language].fullmatch(w)}
        if not args.no_short_word_rules:
            words[language] = {w for w in words[language] if is_written_word(w, language)}
        if not words[language]:
            sys.exit(f"no {language} words found")
    models = {"en": word_frequencies(args.en_model), "ru": word_frequencies(args.ru_model)}
    if not args.no_collisions:
        dropped = settle_collisions(words, models, args.collision_ratio)
        for language in words:
            words[language] -= dropped[language]
            print(f"{language}: {len(dropped[language])} words left out for a more frequent twin")
    if not args.keep_derivable_forms:
        endings = decision_endings(args.endings_source)
        for language in words:
            words[language] = without_derivable_forms(words[language], set(endings[language]))
    write_list(args.en_output, words["en"])
    write_list(args.ru_output, words["ru"])
    print(f"en: {len(words['en'])} words, ru: {len(words['ru'])} words")


if __name__ == "__main__":
    main()
