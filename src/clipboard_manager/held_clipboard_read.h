// Reading the clipboard's text where a failed read must not pass for "no
// text": before the program gives the user's clipboard back, or decides
// whether someone copied meanwhile. Windows lets one program open the
// clipboard at a time, for as long as its copy takes, so a read that finds
// it held is tried again after short waits before it counts as failed.
#pragma once

#include <optional>
#include <string>

#include "common/result.h"
#include "common/sleeper.h"
#include "platform/clipboard.h"

namespace velutrin::clipboard_manager {

// The text, nothing when the clipboard holds none, or the error of the last
// try. A content refused for good (too large, never sent) is not read again.
[[nodiscard]] Result<std::optional<std::u16string>> read_text_once_free(platform::Clipboard& clipboard,
                                                                        Sleeper& sleeper);

}  // namespace velutrin::clipboard_manager
