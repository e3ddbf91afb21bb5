// The generated Unicode tables (see generate_unicode_tables.py). Each table
// is sorted by code point and its entries do not overlap, for binary search.
// Used by unicode.cpp only.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace velutrin::unicode::tables {

struct CodePointRange {
  char32_t first;
  char32_t last;  // inclusive
};

// Every `stride`-th code point from `first` to `last` lower-cases to itself
// plus `delta`: stride 1 for blocks such as A-Z, 2 for alternating
// upper/lower pairs such as U+0100..U+012F.
struct LowerRun {
  char32_t first;
  char32_t last;
  std::int32_t delta;
  std::int32_t stride;
};

// A code point whose lower case is several code points (U+0130 -> "i̇").
struct LowerExpansion {
  char32_t code_point;
  std::string_view lower_utf8;
};

std::span<const CodePointRange> white_space();
std::span<const CodePointRange> alphanumeric();
std::span<const CodePointRange> word_characters();
std::span<const LowerRun> lower_runs();
std::span<const LowerExpansion> lower_expansions();

}  // namespace velutrin::unicode::tables
