// Cleaning tracking parameters out of a web address the user copied. The
// address is read and written back the way browsers do (the WHATWG URL
// Standard, for http and https), so the cleaned text opens the same page.
// The clean-up is cautious, because it rewrites the user's clipboard: a text
// that is more than one address (white space or control characters inside),
// a kept parameter that is not UTF-8 (a legacy-encoded search), or a host the
// program does not write back byte for byte (international names) is left as
// it was.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velutrin::clipboard_manager {

struct UrlCleanupSwitches {
  bool trim_query{false};   // drop the whole query
  bool utm_cleanup{false};  // drop only the tracking parameters
  [[nodiscard]] bool any() const { return trim_query || utm_cleanup; }
};

// A parameter name that only tracks where a visitor came from: "utm_..." and
// the click ids of the large ad networks, ASCII letters in any case.
[[nodiscard]] bool is_tracking_query_param(std::string_view name);

// The cleaned text, with the white space around the address kept; nothing
// when there is nothing to change. trim_query wins when both are on.
[[nodiscard]] std::optional<std::string> clean_clipboard_url(std::string_view text, UrlCleanupSwitches switches);

}  // namespace velutrin::clipboard_manager
