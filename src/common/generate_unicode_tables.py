#!/usr/bin/python3
"""Writes the C++ Unicode tables (lower-case mapping, White_Space, letters
and numbers) from the Unicode Character Database files, as range tables for
binary search. Run by the build; the output lives in the build tree."""

import argparse
import os
import sys


def parse_code_points(field):
    return [int(part, 16) for part in field.split()]


def read_unicode_data(path):
    """Yields (code point, general category, simple lower-case mapping or
    None), expanding the First/Last range pairs."""
    range_start = None
    with open(path, encoding="utf-8") as source:
        for line in source:
            fields = line.rstrip("\n").split(";")
            if len(fields) < 15:
                continue
            code_point = int(fields[0], 16)
            name, category = fields[1], fields[2]
            lower = int(fields[13], 16) if fields[13] else None
            if name.endswith(", First>"):
                range_start = code_point
                continue
            if name.endswith(", Last>"):
                for inner in range(range_start, code_point + 1):
                    yield inner, category, lower
                range_start = None
                continue
            yield code_point, category, lower


def read_unconditional_lower(path):
    """SpecialCasing.txt entries without a condition: code point -> list."""
    mappings = {}
    with open(path, encoding="utf-8") as source:
        for line in source:
            data = line.split("#", 1)[0].strip()
            if not data:
                continue
            fields = [field.strip() for field in data.split(";")]
            # code; lower; title; upper; [condition list;]
            if len(fields) > 4 and fields[4]:
                continue
            mappings[int(fields[0], 16)] = parse_code_points(fields[1])
    return mappings


def read_property(path, wanted):
    code_points = set()
    with open(path, encoding="utf-8") as source:
        for line in source:
            data = line.split("#", 1)[0].strip()
            if not data:
                continue
            span, name = [field.strip() for field in data.split(";")[:2]]
            if name != wanted:
                continue
            if ".." in span:
                first, last = (int(part, 16) for part in span.split(".."))
            else:
                first = last = int(span, 16)
            code_points.update(range(first, last + 1))
    return code_points


def to_ranges(code_points):
    ranges = []
    for code_point in sorted(code_points):
        if ranges and ranges[-1][1] + 1 == code_point:
            ranges[-1][1] = code_point
        else:
            ranges.append([code_point, code_point])
    return ranges


def to_runs(single_mappings):
    """Groups (code point -> one code point) into runs of equal delta with a
    step of 1 (A-Z) or 2 (alternating upper/lower pairs)."""
    runs = []  # [first, last, delta, stride]
    for code_point in sorted(single_mappings):
        delta = single_mappings[code_point] - code_point
        if runs:
            run = runs[-1]
            step = code_point - run[1]
            if run[2] == delta and ((run[0] == run[1] and step in (1, 2)) or step == run[3]):
                run[3] = step
                run[1] = code_point
                continue
        runs.append([code_point, code_point, delta, 1])
    return runs


def utf8_literal(code_points):
    data = "".join(chr(code_point) for code_point in code_points).encode("utf-8")
    return '"' + "".join("\\x%02x" % byte for byte in data) + '"'


def write_ranges(out, name, ranges):
    out.write("constexpr CodePointRange k%s[] = {\n" % name)
    for first, last in ranges:
        out.write("    {0x%04X, 0x%04X},\n" % (first, last))
    out.write("};\n\n")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--data", required=True, help="folder with the Unicode Character Database")
    parser.add_argument("--output", required=True)
    arguments = parser.parse_args()

    simple_lower = {}
    alphanumeric = set()
    # The word characters of regular expressions' \w: Alphabetic, marks,
    # decimal digits, connector punctuation and Join_Control.
    word_characters = set()
    for code_point, category, lower in read_unicode_data(os.path.join(arguments.data, "UnicodeData.txt")):
        if lower is not None and lower != code_point:
            simple_lower[code_point] = lower
        if category[0] in "LN":
            alphanumeric.add(code_point)
        if category in ("Mn", "Mc", "Me", "Nd", "Pc"):
            word_characters.add(code_point)
    word_characters |= read_property(os.path.join(arguments.data, "DerivedCoreProperties.txt"), "Alphabetic")
    word_characters |= read_property(os.path.join(arguments.data, "PropList.txt"), "Join_Control")

    full_lower = {code_point: [lower] for code_point, lower in simple_lower.items()}
    for code_point, lower in read_unconditional_lower(os.path.join(arguments.data, "SpecialCasing.txt")).items():
        if lower == [code_point]:
            full_lower.pop(code_point, None)
        else:
            full_lower[code_point] = lower

    single = {code_point: lower[0] for code_point, lower in full_lower.items() if len(lower) == 1}
    expansions = {code_point: lower for code_point, lower in full_lower.items() if len(lower) > 1}
    white_space = read_property(os.path.join(arguments.data, "PropList.txt"), "White_Space")
    if not single or not white_space or not alphanumeric or not word_characters:
        sys.exit("generate_unicode_tables: a table came out empty; are the data files complete?")

    with open(arguments.output + ".new", "w", encoding="utf-8") as out:
        out.write("// Generated by generate_unicode_tables.py from the Unicode Character Database. Do not edit.\n")
        out.write('#include "common/unicode_tables.h"\n\n')
        out.write("namespace velutrin::unicode::tables {\nnamespace {\n\n")
        write_ranges(out, "WhiteSpace", to_ranges(white_space))
        write_ranges(out, "Alphanumeric", to_ranges(alphanumeric))
        write_ranges(out, "WordCharacters", to_ranges(word_characters))
        out.write("constexpr LowerRun kLowerRuns[] = {\n")
        for first, last, delta, stride in to_runs(single):
            out.write("    {0x%04X, 0x%04X, %d, %d},\n" % (first, last, delta, stride))
        out.write("};\n\n")
        out.write("constexpr LowerExpansion kLowerExpansions[] = {\n")
        for code_point in sorted(expansions):
            out.write("    {0x%04X, %s},\n" % (code_point, utf8_literal(expansions[code_point])))
        out.write("};\n\n")
        out.write("}  // namespace\n\n")
        out.write("std::span<const CodePointRange> white_space() { return kWhiteSpace; }\n")
        out.write("std::span<const CodePointRange> alphanumeric() { return kAlphanumeric; }\n")
        out.write("std::span<const CodePointRange> word_characters() { return kWordCharacters; }\n")
        out.write("std::span<const LowerRun> lower_runs() { return kLowerRuns; }\n")
        out.write("std::span<const LowerExpansion> lower_expansions() { return kLowerExpansions; }\n\n")
        out.write("}  // namespace velutrin::unicode::tables\n")
    os.replace(arguments.output + ".new", arguments.output)


if __name__ == "__main__":
    main()
