/*
 * Parses dotted versions strictly and compares them as numbers, so "1.10.0" ranks above "1.9.9",
 * which comparing text would reverse.
 */
#include "updates/version_triple.h"

#include <charconv>

namespace velutrin::updates {

std::optional<VersionTriple> parse_version_triple(std::string_view text) {
  VersionTriple out{};
  std::size_t piece = 0;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = text.find('.', start);
    const std::string_view part = text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (piece >= out.size() || part.empty()) return std::nullopt;
    for (const char c : part) {
      if (c < '0' || c > '9') return std::nullopt;
    }
    // Only digits get here, so what can still fail is overflow, such as 4294967296.
    const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), out[piece]);
    if (error != std::errc{} || end != part.data() + part.size()) return std::nullopt;
    ++piece;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  // Too few pieces: "1.2" leaves the loop with piece at 2.
  if (piece != out.size()) return std::nullopt;
  return out;
}

bool is_newer_version(std::string_view candidate, std::string_view running) {
  const auto next = parse_version_triple(candidate);
  const auto now = parse_version_triple(running);
  return next && now && *next > *now;
}

}  // namespace velutrin::updates
