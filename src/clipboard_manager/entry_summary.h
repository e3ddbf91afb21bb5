// The one-line summaries the history list shows.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace velutrin::clipboard_manager {

// Line breaks and tabs become spaces, runs of white space one space, no
// white space at the ends; above 180 characters the first 177 and "...".
[[nodiscard]] std::string summarize_clipboard_text(std::string_view text);

// "[image] WxH (N bytes)", N being the RGBA size.
[[nodiscard]] std::string summarize_clipboard_image(std::uint32_t width, std::uint32_t height);

}  // namespace velutrin::clipboard_manager
