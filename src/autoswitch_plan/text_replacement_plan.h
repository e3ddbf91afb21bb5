// The user's text replacements, applied like an abbreviation expander when a
// word is finished: the typed text ending in a rule's source gets that ending
// replaced by the rule's target.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velutrin::autoswitch_plan {

struct TextReplacementRule {
  bool enabled{true};
  std::string source;
  std::string target;
};

struct TextReplacementPlan {
  TextReplacementRule rule;  // the winning rule
  std::string replacement;   // typed in place of the whole typed text
};

// The rules as the word commit needs them: only enabled rules with a
// non-blank source, each source trimmed and lower-cased once. Built when the
// settings are applied, so a finished word costs no rule preparation, and a
// user without rules costs nothing at all.
class PreparedReplacementRules {
 public:
  PreparedReplacementRules() = default;
  explicit PreparedReplacementRules(std::span<const TextReplacementRule> rules);

  [[nodiscard]] bool empty() const { return entries_.empty(); }

  struct Entry {
    TextReplacementRule rule;
    std::u32string lowered_source;  // trimmed and lower-cased
    bool single_character{false};   // the source as written is one character
  };
  [[nodiscard]] std::span<const Entry> entries() const { return entries_; }

 private:
  std::vector<Entry> entries_;
};

[[nodiscard]] std::optional<TextReplacementPlan> plan_text_replacement(std::string_view typed_text,
                                                                       const PreparedReplacementRules& rules);

// `typed_text` is the finished word with its delimiter (possibly empty).
// Matching ignores case and the white space around a rule's source; the
// longest matching source wins, and the later rule wins a tie. Rules with a
// blank source never match (they would match every word).
[[nodiscard]] std::optional<TextReplacementPlan> plan_text_replacement(
    std::string_view typed_text, std::span<const TextReplacementRule> rules);

}  // namespace velutrin::autoswitch_plan
