/*
 * Keeps the daily tally of manual conversions and the words already asked about in a small JSON
 * file. Loading reads the text, parses it strictly into a state and accepts it only for the
 * current version and day; otherwise it starts an empty one. Saving formats the state and replaces
 * the file in one step. Callers must hold their own lock around a load, change and save, since
 * nothing here guards the file.
 */
#include "autoswitch/prompt_state_file.h"

#include <system_error>

#include "platform/user_data_files.h"
#include "common/json_write.h"
#include "common/strict_json.h"
#include "common/unicode.h"
#include "platform/file_replace.h"

namespace velutrin::autoswitch {
namespace {

// Null stands for an absent member and leaves that field empty. An absent version becomes 0, which
// parses but is then turned down by load_prompt_state, as that wants 1.
Result<DoubleShiftPromptState> from_members(const Json& version, const Json& date, const Json& counts,
                                            const Json& prompted) {
  DoubleShiftPromptState state;
  state.version = 0;
  if (!version.is_null()) {
    // The unsigned test also refuses negative numbers and fractions, and the range test comes
    // before the cast, which would otherwise turn 257 into 1.
    if (!version.is_number_unsigned() || version.get<std::uint64_t>() > 255) return fail("version is not a u8");
    state.version = static_cast<std::uint8_t>(version.get<std::uint64_t>());
  }
  if (!date.is_null()) {
    if (!date.is_string()) return fail("date is not a string");
    state.date = date.get<std::string>();
  }
  if (!counts.is_null()) {
    if (!counts.is_object()) return fail("counts is not an object");
    for (const auto& [key, value] : counts.items()) {
      if (!value.is_number_unsigned() || value.get<std::uint64_t>() > UINT32_MAX) return fail("count is not a u32");
      state.counts[key] = static_cast<std::uint32_t>(value.get<std::uint64_t>());
    }
  }
  if (!prompted.is_null()) {
    if (!prompted.is_array()) return fail("prompted is not an array");
    for (const auto& key : prompted) {
      if (!key.is_string()) return fail("prompted holds a non-string");
      // A set: a key written twice is not a set.
      if (!state.prompted.insert(key.get<std::string>()).second) return fail("prompted holds a key twice");
    }
  }
  return state;
}

}  // namespace

// Trimming and lower-casing give the spellings of a word one tally: " Привет " in "ru" becomes
// "ru:привет". The language prefix keeps the two dictionaries apart.
std::optional<std::string> prompt_key(std::string_view word, std::string_view lang) {
  if (lang != "en" && lang != "ru") return std::nullopt;
  const std::string normalized = unicode::to_lower(unicode::trim(word));
  if (normalized.empty()) return std::nullopt;
  return std::string(lang) + ":" + normalized;
}

Result<DoubleShiftPromptState> parse_prompt_state(std::string_view text) {
  auto parsed = parse_strict_json(text);
  if (!parsed) return fail(parsed.error());
  const Json& json = *parsed;
  // Static, because member returns a reference to it that must outlive the lambda call.
  static const Json missing;
  // The array form holds the same values by position: version, date, counts, prompted.
  if (json.is_array()) {
    if (json.size() != 4) return fail("the array form has four values");
    return from_members(json[0], json[1], json[2], json[3]);
  }
  if (!json.is_object()) return fail("not an object");
  // Members with other names are never looked up, so they do not make the object invalid.
  const auto member = [&](const char* key) -> const Json& {
    const auto found = json.find(key);
    return found == json.end() ? missing : *found;
  };
  return from_members(member("version"), member("date"), member("counts"), member("prompted"));
}

std::string format_prompt_state(const DoubleShiftPromptState& state) {
  Json counts = Json::object();
  for (const auto& [key, count] : state.counts) counts[key] = count;
  Json prompted = Json::array();
  for (const auto& key : state.prompted) prompted.push_back(key);
  const Json json{{"version", state.version}, {"date", state.date}, {"counts", counts}, {"prompted", prompted}};
  // With the replace handler, invalid UTF-8 in a key becomes a replacement character; the default
  // handler would throw.
  return json.dump(2, ' ', false, Json::error_handler_t::replace);
}

// An unreadable file, a parse error, another version and another date all end the same way, with
// an empty state for today. That is how the tally resets: the first load after midnight no longer
// matches the stored date.
DoubleShiftPromptState load_prompt_state(const std::filesystem::path& path, std::string_view today) {
  // A day of manual conversions and asked words stays far below this.
  constexpr std::size_t kPromptStateMaxBytes = 1U << 20U;
  if (const auto text = platform::read_user_data_file(path, kPromptStateMaxBytes)) {
    if (auto state = parse_prompt_state(*text); state && state->version == 1 && state->date == today) {
      return std::move(*state);
    }
  }
  DoubleShiftPromptState fresh;
  fresh.date = std::string(today);
  return fresh;
}

Status save_prompt_state(const std::filesystem::path& path, const DoubleShiftPromptState& state) {
  std::error_code ignored;
  // A failure here is not reported by itself; the status returned is that of the write below.
  std::filesystem::create_directories(path.parent_path(), ignored);
  return platform::write_file_atomically(path, format_prompt_state(state));
}

}  // namespace velutrin::autoswitch
