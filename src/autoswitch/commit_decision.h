// What happens to a finished word, decided without touching any state: the
// terminal test, zhe-to-colon, the user's text replacements, the accidental
// Shift correction and the automatic layout switch, in that order.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "autoswitch/dictionary_snapshot.h"
#include "autoswitch/engine_settings.h"
#include "autoswitch/focus_probe.h"
#include "autoswitch/language.h"
#include "common/clock.h"

namespace velutrin::autoswitch {

// A word the user has just reverted by hand, not to be switched again at once.
struct SuppressionRecord {
  std::string shown;     // trimmed, lower-case
  std::string replaced;  // trimmed, lower-case
  Millis at{0};
  platform::Hwnd window{0};
};

inline constexpr Millis kSuppressionLifetime{20'000};

// The record of the last word the commit decided about.
struct CommitRecord {
  std::string text;  // what is now in the document for the word
  std::string alt;   // what a double-Shift revert would put back
  std::string lang;
  std::string alt_lang;
  std::string delimiter;
  bool reversible_by_shift{false};
  friend bool operator==(const CommitRecord&, const CommitRecord&) = default;
};

enum class CommitOutcome {
  terminal_skip,
  zhe_suppressed,
  zhe_to_colon,
  text_replacement,
  accidental_shift,
  switch_off,
  empty_token,
  suppressed,
  kept,
  replaced,
};

// The re-typing a decision asks for.
struct PlannedReplacement {
  enum class Kind { recent_word, exact_text } kind{Kind::recent_word};
  std::string word;         // recent word: the word to erase
  std::string replacement;  // converted word, or the exact text to type
  std::string delimiter;    // recent word: typed after the replacement
  Language language{Language::en};
  bool erase_delimiter{false};  // recent word
  bool use_unicode{false};      // exact text
  std::size_t erase_count{0};   // exact text
  friend bool operator==(const PlannedReplacement&, const PlannedReplacement&) = default;
};

enum class SuppressionUpdate { keep, drop };

struct CommitDecision {
  CommitOutcome outcome{CommitOutcome::kept};
  CommitRecord record;
  std::optional<PlannedReplacement> replacement;
  SuppressionUpdate suppression{SuppressionUpdate::keep};
  bool count_switch{false};  // a layout switch: beep and count it
  // For the logs: the word without its trailing non-letters (switch
  // outcomes), and the text replacement's rule.
  std::string token;
  std::string rule_source;
  std::string rule_target;
};

struct CommitInputs {
  std::string word;
  std::string delimiter;
  bool in_doc{false};
  const EngineSettings* settings{nullptr};
  const DictionarySnapshot* dictionaries{nullptr};
  // What is known of the foreground window; null for an ordinary window.
  // Borrowed: the caller keeps it alive for the call.
  const ForegroundWindowInfo* foreground{nullptr};
  platform::Hwnd foreground_window{0};
  Language focus_language{Language::en};
  std::optional<SuppressionRecord> suppression;
  Millis now{0};
};

// `word` must not be empty.
[[nodiscard]] CommitDecision decide_commit(const CommitInputs& inputs);

[[nodiscard]] bool is_terminal_like(const ForegroundWindowInfo& foreground);

// The suppression check: true when the record names exactly this pair in
// this window and is fresh. `drop` tells whether the record is used up or stale.
struct SuppressionCheck {
  bool suppressed{false};
  bool drop{false};
};
[[nodiscard]] SuppressionCheck check_suppression(const std::optional<SuppressionRecord>& record, std::string_view word,
                                                 std::string_view other, Millis now, platform::Hwnd foreground);

}  // namespace velutrin::autoswitch
