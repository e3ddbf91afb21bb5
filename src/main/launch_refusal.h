// A launch that can neither become the running instance nor hand its request
// to it. It was most likely started from the desktop, where nobody sees the
// standard error stream, so the user is told in a box, in their language;
// unless nothing went wrong for them: a quit request that found the running
// Velutrin quitting already has what it asked for.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/host.h"

namespace velutrin::app {

struct LaunchRefusalNotice {
  std::string log_line;                 // without the log prefix
  std::optional<std::string> box_text;  // none: nothing to tell the user
  platform::MessageBoxKind box_kind{platform::MessageBoxKind::error};
  int exit_code{0};
};

// Decided from the claim's error and whether the launch asked to quit.
LaunchRefusalNotice decide_launch_refusal(std::string_view ui_language, bool asks_to_quit, std::string_view claim_error);

// Writes the notice's line to the standard error stream and shows its box on
// `host` (none when no window system could be reached) with `product_name`
// as its title; returns the exit code once the user closed it.
int tell_launch_refused(platform::Host* host, std::string_view product_name, const LaunchRefusalNotice& notice);

}  // namespace velutrin::app
