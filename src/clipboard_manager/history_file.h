// The history file: a compact JSON array of objects with the five members of
// ClipboardEntry in their order, no white space, no final line break.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "clipboard_manager/clipboard_entry.h"
#include "common/result.h"

namespace velutrin::clipboard_manager {

[[nodiscard]] std::string encode_history(const std::vector<ClipboardEntry>& entries);

// Every element must be an object whose five members are texts; other
// members are skipped. Anything else makes the whole file unreadable.
[[nodiscard]] Result<std::vector<ClipboardEntry>> decode_history(std::string_view text);

}  // namespace velutrin::clipboard_manager
