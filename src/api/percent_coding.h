// Percent coding of URL components and query strings, as the sign-in URL
// and the browser's callback use it.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace velutrin::api {

// A-Z a-z 0-9 - . _ ~ copied, a space as "%20", every other byte "%XX".
[[nodiscard]] std::string percent_encode_component(std::string_view text);

// "%hh" in either case becomes its byte, a "%" without two hex digits is
// copied, "+" is a space; the bytes as UTF-8 with U+FFFD for bad sequences.
[[nodiscard]] std::string percent_decode_component(std::string_view text);

// Pieces split at "&"; a piece without "=" is skipped; key and value split
// at the first "=", both decoded; a later key wins.
[[nodiscard]] std::map<std::string, std::string> parse_query_pairs(std::string_view query);

}  // namespace velutrin::api
