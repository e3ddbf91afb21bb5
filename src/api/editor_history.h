// The AI editor's history: editor_history.json in the runtime folder, an
// array of entries newest first, at most 120, pretty-printed with a two-space
// indent and no final line feed. Written whole to a temporary file and
// renamed over the old one, readable by the user only; a file that is not a
// history reads as empty, and one copy of it is kept as
// editor_history.json.bad before the next append replaces it. A file that
// cannot be read at all also reads as empty, but no append replaces it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/clock.h"
#include "common/result.h"

namespace velutrin::api {

inline constexpr std::size_t kEditorHistoryLimit = 120;
inline constexpr std::size_t kEditorPreviewScalars = 180;
inline constexpr std::string_view kEditorHistoryFile = "editor_history.json";
// How an append refused over a history file that cannot be read begins; the
// editor knows it by these words and says it in the user's language.
inline constexpr std::string_view kEditorHistoryUnreadableError =
    "The editor history cannot be read, so nothing was saved";

struct EditorHistoryEntry {
  std::string id;
  std::string timestamp;
  std::uint32_t action_index{0};
  std::string action;
  std::uint32_t language_index{0};
  std::string language;
  std::string text;
  std::string preview;
  friend bool operator==(const EditorHistoryEntry&, const EditorHistoryEntry&) = default;
};

// "Spell check" ... "Simplify" for 0..7, "Edit" otherwise.
[[nodiscard]] std::string_view editor_action_name(std::uint32_t action_index);
// "English", "Spanish", "German" for 1..3, "Russian" otherwise.
[[nodiscard]] std::string_view history_language_name(std::uint32_t language_index);
// Whitespace runs made one space, trimmed; over 180 scalars: the first 180 and "…".
[[nodiscard]] std::string editor_preview(std::string_view text);

// Every key required, unknown keys ignored.
[[nodiscard]] std::optional<std::vector<EditorHistoryEntry>> parse_editor_history(std::string_view text);
[[nodiscard]] std::string editor_history_json(const std::vector<EditorHistoryEntry>& entries, bool pretty);

struct EditorHistoryPorts {
  const Clock& clock;
  std::function<Result<std::chrono::seconds>(WallTime)> local_utc_offset;
  std::function<Result<std::string>()> new_id;  // a random version-4 UUID, lower case
};

class EditorHistory {
 public:
  EditorHistory(std::filesystem::path runtime_directory, EditorHistoryPorts ports)
      : runtime_directory_(std::move(runtime_directory)), ports_(std::move(ports)) {}

  [[nodiscard]] std::filesystem::path path() const { return runtime_directory_ / kEditorHistoryFile; }

  // The list; empty on any problem.
  [[nodiscard]] std::vector<EditorHistoryEntry> read() const;
  // Why the file that is there cannot be read, beginning with
  // kEditorHistoryUnreadableError; nothing when it can or is not there. The
  // list is then empty and no append replaces the file.
  [[nodiscard]] std::optional<std::string> read_problem() const;
  // Puts a new entry for the trimmed text in front and writes the file; a
  // blank text changes and writes nothing.
  [[nodiscard]] Result<std::vector<EditorHistoryEntry>> append(std::uint32_t action_index,
                                                               std::uint32_t language_index, std::string_view text);

 private:
  std::filesystem::path runtime_directory_;
  EditorHistoryPorts ports_;
  // Pages may call the history commands from more than one thread.
  mutable std::mutex mutex_;
};

}  // namespace velutrin::api
