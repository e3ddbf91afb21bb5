// The grammar service the correction falls back to: the form request, its
// strictly read reply and applying its suggestions. Offsets and lengths are
// UTF-16 code units, as the service counts them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "api/service_client.h"
#include "common/result.h"

namespace velutrin::api {

struct LanguageToolMatch {
  std::uint32_t offset{0};
  std::uint32_t length{0};
  std::vector<std::string> replacements;  // the values, in the service's order
};

// Percent-encodes for a form body: only A-Z a-z 0-9 - . _ ~ stay, so "+",
// "&", "=" and "%" in the text arrive as themselves.
[[nodiscard]] std::string form_encode(std::string_view text);

// text=...&language=auto&enabledOnly=false
[[nodiscard]] std::string language_tool_form(std::string_view text);

// {"matches":[{"offset":u32,"length":u32,"replacements":[{"value":text}]}]}
[[nodiscard]] Result<std::vector<LanguageToolMatch>> parse_language_tool_reply(std::string_view body);

// Applies the first replacement of each match from the highest offset down
// (a stable sort keeps the service's order among equal offsets), skipping a
// match without replacements, past the end, or splitting a surrogate pair;
// then tidies the whitespace of every line.
[[nodiscard]] std::string apply_language_tool_matches(std::string_view text,
                                                      const std::vector<LanguageToolMatch>& matches);

// Asks the service for `text`'s matches.
[[nodiscard]] Result<std::vector<LanguageToolMatch>> request_language_tool_matches(const ServiceClient& client,
                                                                                   std::string_view text);

}  // namespace velutrin::api
