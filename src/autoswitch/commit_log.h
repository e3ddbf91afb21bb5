// The debug-log and live-trace lines that tell what became of a finished
// word, built only while engine logging is on.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "autoswitch/commit_decision.h"
#include "autoswitch/focus_probe.h"

namespace velutrin::autoswitch {

struct EngineLogLine {
  enum class Kind { debug, trace } kind{Kind::debug};
  std::string category;  // live trace only
  std::string text;
  friend bool operator==(const EngineLogLine&, const EngineLogLine&) = default;
};

struct CommitLogInputs {
  std::string_view word;
  std::string_view delimiter;
  bool in_doc{false};
  const CommitDecision& decision;
  // The foreground window, for the terminal line; null when not known.
  const ForegroundWindowInfo* window{nullptr};
};

[[nodiscard]] std::vector<EngineLogLine> commit_log_lines(const CommitLogInputs& in);

// The lines of one word character added to the word being typed.
[[nodiscard]] std::vector<EngineLogLine> typed_character_log_lines(char32_t c, std::string_view word);

}  // namespace velutrin::autoswitch
