#!/usr/bin/env python3
"""Builds the running-text corpora of the auto-switching accuracy benchmark.

Sources are Debian packages of real running text (scripts/deps/
autoswitch-corpora.apt): fortune cookies, the Debian FAQ and the New
Maintainers' Guide, each in English and in Russian. Each document (one
fortune cookie, one paragraph of a guide) goes whole to the tuning part or
to the held-out part by a hash of its text, so the word lists can be judged
on text that nothing was tuned on.

Output: per language and part a file of "word TAB count" lines, words as
written (case kept), most frequent first.
"""
import argparse
import collections
import gzip
import hashlib
import pathlib
import re
import sys

FORTUNES = pathlib.Path("/usr/share/games/fortunes")
SOURCES = {
    "en": {
        "fortunes": FORTUNES,
        "guides": ["/usr/share/doc/debian/FAQ/debian-faq.en.txt.gz",
                   "/usr/share/doc/maint-guide/maint-guide.en.txt.gz"],
    },
    "ru": {
        "fortunes": FORTUNES / "ru",
        "guides": ["/usr/share/doc/debian/FAQ/debian-faq.ru.txt.gz",
                   "/usr/share/doc/maint-guide-ru/maint-guide.ru.txt.gz"],
    },
}
# Pictures drawn with characters, not text anyone types.
SKIPPED_FORTUNE_FILES = {"art", "ascii-art"}
# A word as the engine takes it between spaces and sentence punctuation:
# letters of one alphabet and digits, joined inside the word by the hyphen,
# slash, backslash, underscore, apostrophe or full stop ("e-mail", "4th",
# "e.g", "don't" are one word each, and none of them can switch).
WORDS = {
    "en": re.compile(r"[A-Za-z0-9]+(?:[-/\\_'.][A-Za-z0-9]+)*"),
    "ru": re.compile(r"[А-Яа-яЁё0-9]+(?:[-/\\_'.][А-Яа-яЁё0-9]+)*"),
}
# Attribution lines ("-- Author") repeat one name hundreds of times.
ATTRIBUTION = re.compile(r"^\s*(--|—|–)\s")
# URLs and e-mail addresses are not typed as words.
NOT_PROSE = re.compile(r"\S*(://|@|www\.)\S*")


def fortune_documents(folder):
    for path in sorted(folder.iterdir()):
        if path.suffix in (".dat", ".u8") or not path.is_file() or path.name in SKIPPED_FORTUNE_FILES:
            continue
        text = path.read_text(encoding="utf-8", errors="replace")
        for cookie in re.split(r"^%\n", text, flags=re.MULTILINE):
            yield cookie


def guide_documents(paths):
    for path in paths:
        with gzip.open(path, "rt", encoding="utf-8", errors="replace") as source:
            for paragraph in re.split(r"\n\s*\n", source.read()):
                yield paragraph


def is_held_out(document):
    return hashlib.sha256(document.encode("utf-8")).digest()[0] & 1 == 1


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--output-dir", required=True)
    args = parser.parse_args()
    out = pathlib.Path(args.output_dir)
    out.mkdir(parents=True, exist_ok=True)
    for language, sources in SOURCES.items():
        counts = {"tune": collections.Counter(), "heldout": collections.Counter()}
        seen = set()
        documents = list(fortune_documents(sources["fortunes"])) + list(guide_documents(sources["guides"]))
        for document in documents:
            document = "\n".join(line for line in document.splitlines() if not ATTRIBUTION.match(line))
            # The same cookie in two files is one document.
            if not document.strip() or document in seen:
                continue
            seen.add(document)
            part = "heldout" if is_held_out(document) else "tune"
            counts[part].update(WORDS[language].findall(NOT_PROSE.sub(" ", document)))
        for part, counter in counts.items():
            if not counter:
                sys.exit(f"no {language} text found for the {part} part")
            with open(out / f"{language}_{part}.tsv", "w", encoding="utf-8", newline="\n") as tsv:
                for word, count in sorted(counter.items(), key=lambda item: (-item[1], item[0])):
                    tsv.write(f"{word}\t{count}\n")
            print(f"{language} {part}: {sum(counter.values())} words, {len(counter)} distinct")


if __name__ == "__main__":
    main()
