#include "autoswitch_plan/zhe_to_colon_plan.h"

#include "common/unicode.h"
#include "common/utf.h"

namespace velutrin::autoswitch_plan {

std::optional<std::string> plan_zhe_to_colon(std::string_view word, std::string_view delimiter) {
  if (delimiter != " " && delimiter != "(" && delimiter != ")") return std::nullopt;
  constexpr std::string_view capital_zhe = "\u0416";
  if (!word.ends_with(capital_zhe)) return std::nullopt;
  const std::string_view rest = word.substr(0, word.size() - capital_zhe.size());
  for (const char32_t c : utf8_to_utf32(rest)) {
    if (unicode::is_white_space(c)) return std::nullopt;
  }
  std::string replacement(rest);
  replacement += ':';
  replacement += delimiter;
  return replacement;
}

}  // namespace velutrin::autoswitch_plan
