// The per-day tally of the user's manual conversions and the words already
// asked about (`double-shift-prompt-state.json` in the runtime folder):
// pretty JSON with a two-space indent and no trailing newline, read strictly
// (a member named twice makes the file unreadable) and written through a
// temporary file renamed over the old one.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "autoswitch/language.h"
#include "common/result.h"

namespace velutrin::autoswitch {

struct DoubleShiftPromptState {
  std::uint8_t version{1};
  std::string date;  // local calendar date, "YYYY-MM-DD"
  std::map<std::string, std::uint32_t> counts;
  std::set<std::string> prompted;
  friend bool operator==(const DoubleShiftPromptState&, const DoubleShiftPromptState&) = default;
};

// "en:" or "ru:" and the word trimmed and lower-cased; none for a blank word
// or another language.
[[nodiscard]] std::optional<std::string> prompt_key(std::string_view word, std::string_view lang);

[[nodiscard]] Result<DoubleShiftPromptState> parse_prompt_state(std::string_view text);
[[nodiscard]] std::string format_prompt_state(const DoubleShiftPromptState& state);

// Today's state: the file's when it is readable, of version 1 and of `today`;
// a fresh state otherwise.
[[nodiscard]] DoubleShiftPromptState load_prompt_state(const std::filesystem::path& path, std::string_view today);
Status save_prompt_state(const std::filesystem::path& path, const DoubleShiftPromptState& state);

}  // namespace velutrin::autoswitch
