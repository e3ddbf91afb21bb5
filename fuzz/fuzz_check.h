// What every fuzz target checks besides "no crash, no sanitizer report": a
// property that must hold for every input, reported by aborting so that
// libFuzzer keeps the input that broke it.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace velutrin::fuzz {

// The token text the seed corpora carry where the account token goes; the
// mutations move it around, and no error text may ever show it.
inline constexpr std::string_view kPlantedSecret = "PLANTED-SECRET-9f3a";

inline void check(bool holds, const char* property) {
  if (holds) return;
  std::fprintf(stderr, "property broken: %s\n", property);
  std::abort();
}

// Error texts never show a value: the planted token may appear in an error
// only where the input has it inside a member name (a string followed by its
// colon), which error paths do name. Strings are read with their escapes, so
// an escaped quote inside a value neither ends nor starts one.
inline void check_error_is_clean(std::string_view error, std::string_view input) {
  if (error.find(kPlantedSecret) == std::string_view::npos) return;
  for (std::size_t opening = input.find('"'); opening != std::string_view::npos;) {
    std::size_t closing = opening + 1;
    while (closing < input.size() && input[closing] != '"') closing += input[closing] == '\\' ? 2U : 1U;
    if (closing >= input.size()) break;
    const std::string_view content = input.substr(opening + 1, closing - opening - 1);
    if (content.find(kPlantedSecret) != std::string_view::npos) {
      std::size_t after = closing + 1;
      while (after < input.size() &&
             (input[after] == ' ' || input[after] == '\t' || input[after] == '\n' || input[after] == '\r')) {
        ++after;
      }
      if (after < input.size() && input[after] == ':') return;
    }
    opening = input.find('"', closing + 1);
  }
  check(false, "an error text holds the token");
}

}  // namespace velutrin::fuzz
