#include "clipboard_manager/history_file.h"

#include "common/json_write.h"
#include "common/strict_json.h"

namespace velutrin::clipboard_manager {

std::string encode_history(const std::vector<ClipboardEntry>& entries) {
  std::string out = "[";
  for (const ClipboardEntry& entry : entries) {
    if (out.size() > 1) out += ',';
    out += "{\"id\":";
    append_json_string(out, entry.id);
    out += ",\"timestamp\":";
    append_json_string(out, entry.timestamp);
    out += ",\"kind\":";
    append_json_string(out, entry.kind);
    out += ",\"content\":";
    append_json_string(out, entry.content);
    out += ",\"summary\":";
    append_json_string(out, entry.summary);
    out += '}';
  }
  out += ']';
  return out;
}

Result<std::vector<ClipboardEntry>> decode_history(std::string_view text) {
  auto parsed = parse_strict_json(text);
  if (!parsed) return std::unexpected(parsed.error());
  if (!parsed->is_array()) return fail("The clipboard history is not a list");
  std::vector<ClipboardEntry> entries;
  entries.reserve(parsed->size());
  for (const Json& item : *parsed) {
    if (!item.is_object()) return fail("A clipboard history entry is not an object");
    ClipboardEntry entry;
    const std::pair<const char*, std::string*> members[] = {{"id", &entry.id},
                                                            {"timestamp", &entry.timestamp},
                                                            {"kind", &entry.kind},
                                                            {"content", &entry.content},
                                                            {"summary", &entry.summary}};
    for (const auto& [name, field] : members) {
      const auto found = item.find(name);
      if (found == item.end() || !found->is_string()) {
        return fail(std::string("A clipboard history entry has no text member \"") + name + "\"");
      }
      *field = found->get<std::string>();
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

}  // namespace velutrin::clipboard_manager
