// The pages' clipboard commands. Every one that waits for the clipboard or
// its operation lock runs off the UI thread: the lock may be held for the
// length of an AI request.
#pragma once

#include "clipboard_manager/history_paste_back.h"
#include "clipboard_manager/text_operations.h"
#include "commands/dispatcher.h"

namespace velutrin::clipboard_manager {

// trigger_copy_and_get_text, trigger_paste_text, copy_text_to_clipboard,
// get_clipboard_history, delete_clipboard_entry, select_clipboard_entry,
// get_clipboard_image_data_url.
[[nodiscard]] Status register_clipboard_commands(commands::Dispatcher& dispatcher,
                                                 ClipboardTextOperations& text_operations,
                                                 HistoryPasteBack& history);

}  // namespace velutrin::clipboard_manager
