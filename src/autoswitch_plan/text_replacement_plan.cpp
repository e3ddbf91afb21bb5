#include "autoswitch_plan/text_replacement_plan.h"

#include "autoswitch_plan/text_fold.h"
#include "common/unicode.h"
#include "common/utf.h"

namespace velutrin::autoswitch_plan {
namespace {

bool ends_with(std::u32string_view text, std::u32string_view ending) {
  return text.size() >= ending.size() && text.substr(text.size() - ending.size()) == ending;
}

// How many characters at the end of `body` make up `lowered_source` once
// lower-cased. Measured on the typed text itself, because lower-casing can
// change a text's length.
std::size_t matched_suffix_length(std::u32string_view body, std::u32string_view lowered_source) {
  for (std::size_t length = 1; length <= body.size(); ++length) {
    if (to_lower(body.substr(body.size() - length)) == lowered_source) return length;
  }
  return body.size();
}

}  // namespace

PreparedReplacementRules::PreparedReplacementRules(std::span<const TextReplacementRule> rules) {
  for (const TextReplacementRule& rule : rules) {
    if (!rule.enabled) continue;
    const std::u32string source = utf8_to_utf32(rule.source);
    std::u32string lowered = to_lower(trim(source));
    if (lowered.empty()) continue;
    entries_.push_back({rule, std::move(lowered), source.size() == 1});
  }
}

std::optional<TextReplacementPlan> plan_text_replacement(std::string_view typed_text,
                                                         const PreparedReplacementRules& rules) {
  if (rules.empty()) return std::nullopt;
  const std::u32string typed = utf8_to_utf32(typed_text);
  std::size_t body_end = typed.size();
  while (body_end > 0 && unicode::is_white_space(typed[body_end - 1])) --body_end;
  const std::u32string_view body = std::u32string_view(typed).substr(0, body_end);
  const std::u32string_view trailing = std::u32string_view(typed).substr(body_end);
  const std::u32string subject = to_lower(trim(body));

  const PreparedReplacementRules::Entry* best = nullptr;
  for (const PreparedReplacementRules::Entry& entry : rules.entries()) {
    if (!trailing.empty() && entry.single_character) continue;
    if (!ends_with(subject, entry.lowered_source)) continue;
    if (best == nullptr || entry.lowered_source.size() >= best->lowered_source.size()) best = &entry;
  }
  if (best == nullptr) return std::nullopt;

  const std::size_t cut = matched_suffix_length(body, best->lowered_source);
  std::string replacement = utf32_to_utf8(body.substr(0, body.size() - cut));
  replacement += best->rule.target;
  replacement += utf32_to_utf8(trailing);
  return TextReplacementPlan{best->rule, std::move(replacement)};
}

std::optional<TextReplacementPlan> plan_text_replacement(std::string_view typed_text,
                                                         std::span<const TextReplacementRule> rules) {
  return plan_text_replacement(typed_text, PreparedReplacementRules(rules));
}

}  // namespace velutrin::autoswitch_plan
