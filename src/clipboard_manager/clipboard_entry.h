// One entry of the clipboard history. The member order is that of the
// history file and of what the pages receive.
#pragma once

#include <string>

namespace velutrin::clipboard_manager {

inline constexpr std::string_view kTextKind = "text";
inline constexpr std::string_view kImageKind = "image";

struct ClipboardEntry {
  std::string id;         // "T:<8 hex>-<bytes>" or "I:<8 hex>-<bytes>"
  std::string timestamp;  // RFC 3339, local time with its offset
  std::string kind;       // "text" or "image"
  std::string content;    // the whole text, or the full path of the entry's PNG
  std::string summary;    // one line for the list
  friend bool operator==(const ClipboardEntry&, const ClipboardEntry&) = default;
};

}  // namespace velutrin::clipboard_manager
