#include "api/editor_history.h"

#include <array>

#include "common/rfc3339.h"
#include "api/reply_fields.h"
#include "api/text_cleanup.h"
#include "common/json_fields.h"
#include "common/strict_json.h"
#include "common/unicode.h"
#include "common/utf.h"
#include "platform/file_replace.h"
#include "platform/user_data_files.h"

namespace velutrin::api {
namespace {

// Far above 120 results of any text a user edits; a file past it is not ours
// to load whole.
constexpr std::size_t kEditorHistoryMaxBytes = std::size_t{64} << 20;

}  // namespace

std::string_view editor_action_name(std::uint32_t action_index) {
  static constexpr std::array<std::string_view, 8> names = {"Spell check", "Style rewrite", "Translate", "Shorten",
                                                            "Expand",      "Titles",        "Explain",   "Simplify"};
  return action_index < names.size() ? names[action_index] : "Edit";
}

std::string_view history_language_name(std::uint32_t language_index) {
  switch (language_index) {
    case 1: return "English";
    case 2: return "Spanish";
    case 3: return "German";
    default: return "Russian";
  }
}

std::string editor_preview(std::string_view text) {
  std::u32string collapsed;
  bool in_space = false;
  for (const char32_t c : utf8_to_utf32(unicode::trim(text))) {
    if (unicode::is_white_space(c)) {
      if (!in_space) collapsed.push_back(U' ');
      in_space = true;
      continue;
    }
    in_space = false;
    collapsed.push_back(c);
  }
  if (collapsed.size() <= kEditorPreviewScalars) return utf32_to_utf8(collapsed);
  collapsed.resize(kEditorPreviewScalars);
  return utf32_to_utf8(collapsed) + "…";
}

std::optional<std::vector<EditorHistoryEntry>> parse_editor_history(std::string_view text) {
  auto document = parse_strict_json(text);
  if (!document || !document->is_array()) return std::nullopt;
  std::vector<EditorHistoryEntry> entries;
  for (const Json& item : *document) {
    EditorHistoryEntry entry;
    Status read = item.is_object() ? ok() : fail("entry");
    const auto u32 = [&](std::string_view key, std::uint32_t& target) {
      const Json* member = json_member(item, key);
      if (member == nullptr) return Status(fail("missing"));
      return read_json_field(*member, key, target);
    };
    if (read) read = read_required_text(item, "id", entry.id);
    if (read) read = read_required_text(item, "timestamp", entry.timestamp);
    if (read) read = u32("action_index", entry.action_index);
    if (read) read = read_required_text(item, "action", entry.action);
    if (read) read = u32("language_index", entry.language_index);
    if (read) read = read_required_text(item, "language", entry.language);
    if (read) read = read_required_text(item, "text", entry.text);
    if (read) read = read_required_text(item, "preview", entry.preview);
    if (!read) return std::nullopt;
    entries.push_back(std::move(entry));
  }
  return entries;
}

std::string editor_history_json(const std::vector<EditorHistoryEntry>& entries, bool pretty) {
  Json list = Json::array();
  for (const auto& entry : entries) {
    Json item = Json::object();
    item["id"] = entry.id;
    item["timestamp"] = entry.timestamp;
    item["action_index"] = entry.action_index;
    item["action"] = entry.action;
    item["language_index"] = entry.language_index;
    item["language"] = entry.language;
    item["text"] = entry.text;
    item["preview"] = entry.preview;
    list.push_back(std::move(item));
  }
  // Texts may hold malformed UTF-8 from a page: replaced, never thrown on.
  return list.dump(pretty ? 2 : -1, ' ', false, Json::error_handler_t::replace);
}

std::vector<EditorHistoryEntry> EditorHistory::read() const {
  const std::lock_guard lock(mutex_);
  auto content = platform::read_user_data_file(path(), kEditorHistoryMaxBytes);
  if (!content) return {};
  return parse_editor_history(*content).value_or(std::vector<EditorHistoryEntry>{});
}

std::optional<std::string> EditorHistory::read_problem() const {
  const std::lock_guard lock(mutex_);
  const auto content = platform::read_user_data_file_or_fault(path(), kEditorHistoryMaxBytes);
  if (content || content.error().fault == platform::ReadFault::missing) return std::nullopt;
  return std::string(kEditorHistoryUnreadableError) + ": " + content.error().text;
}

Result<std::vector<EditorHistoryEntry>> EditorHistory::append(std::uint32_t action_index,
                                                              std::uint32_t language_index, std::string_view text) {
  const std::lock_guard lock(mutex_);
  std::vector<EditorHistoryEntry> entries;
  auto content = platform::read_user_data_file_or_fault(path(), kEditorHistoryMaxBytes);
  // The read failed, and not for a missing file: this system failed it (an
  // input/output error, no file handles left) or the file cannot be read as
  // it is (far too large, closed to this user). Either way it may hold the
  // user's entries, and a write now would replace them with this one alone.
  if (!content && content.error().fault != platform::ReadFault::missing) {
    return fail(std::string(kEditorHistoryUnreadableError) + ": " + content.error().text);
  }
  std::optional<std::string> unreadable;
  if (content) {
    if (auto parsed = parse_editor_history(*content)) {
      entries = std::move(*parsed);
    } else {
      unreadable = std::move(*content);
    }
  }
  const std::string trimmed(unicode::trim(text));
  if (trimmed.empty()) return entries;

  EditorHistoryEntry entry;
  auto id = ports_.new_id();
  if (!id) return fail(std::move(id.error()));
  entry.id = std::move(*id);
  const WallTime now = ports_.clock.wall();
  auto offset = ports_.local_utc_offset(now);
  entry.timestamp = format_rfc3339_local(now, offset.value_or(std::chrono::seconds(0)));
  entry.action_index = action_index;
  entry.action = std::string(editor_action_name(action_index));
  entry.language_index = language_index;
  entry.language = std::string(history_language_name(language_index));
  entry.text = trimmed;
  entry.preview = editor_preview(trimmed);
  entries.insert(entries.begin(), std::move(entry));
  if (entries.size() > kEditorHistoryLimit) entries.resize(kEditorHistoryLimit);

  if (auto made = platform::create_private_directories(runtime_directory_); !made) return fail(made.error());
  // The next write replaces a file we could not read: one copy is kept.
  if (unreadable) {
    std::filesystem::path bad = path();
    bad += ".bad";
    (void)platform::write_file_atomically(bad, *unreadable, platform::FileAccess::kUserOnly);
  }
  if (auto written = platform::write_file_atomically(path(), editor_history_json(entries, true),
                                                     platform::FileAccess::kUserOnly);
      !written) {
    return fail(written.error());
  }
  return entries;
}

}  // namespace velutrin::api
