#!/usr/bin/env python3
"""Builds one built-in word list from a Debian word-list package.

The output is UTF-8, one lower-case word per line, every line ended by a
single LF, no blank lines, no duplicates, sorted by byte value. Only words
that are already lower-case and made of the language's letters are kept, so
proper nouns and abbreviations do not become words.
"""
import argparse
import re
import subprocess
import sys

FORMS = {
    "en": re.compile(r"[a-z]{1,24}"),
    "ru": re.compile(r"[а-яё]+"),
}


def english_words(word_file):
    with open(word_file, encoding="utf-8", errors="replace") as source:
        for line in source:
            yield line.rstrip("\r\n")


def russian_words(unmunch, dic, aff):
    # unmunch expands every stem of the hunspell dictionary with its affixes.
    result = subprocess.run([unmunch, dic, aff], check=True, stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL)
    for line in result.stdout.decode("utf-8", errors="replace").splitlines():
        yield line.split("/", 1)[0].strip()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--language", choices=sorted(FORMS), required=True)
    parser.add_argument("--output", required=True)
    parser.add_argument("--word-file")
    parser.add_argument("--unmunch")
    parser.add_argument("--dic")
    parser.add_argument("--aff")
    args = parser.parse_args()

    if args.language == "en":
        words = english_words(args.word_file)
    else:
        words = russian_words(args.unmunch, args.dic, args.aff)
    form = FORMS[args.language]
    kept = sorted({word for word in words if form.fullmatch(word)}, key=lambda w: w.encode("utf-8"))
    if not kept:
        sys.exit(f"no {args.language} words found")
    with open(args.output, "w", encoding="utf-8", newline="\n") as out:
        for word in kept:
            out.write(word + "\n")
    print(f"{args.language}: {len(kept)} words")


if __name__ == "__main__":
    main()
