// A launch that can neither become the running instance nor hand its request
// to it. It was most likely started from the desktop, where nobody sees the
// standard error stream, so the user is told in a box, in their language.
#pragma once

#include <string_view>

#include "platform/host.h"

namespace velutrin::app {

// Writes the claim's error to the standard error stream and shows the box
// on `host` (none when no window system could be reached) with
// `product_name` as its title; returns once the user closed it.
void tell_launch_refused(platform::Host* host, std::string_view product_name, std::string_view ui_language,
                         std::string_view claim_error);

}  // namespace velutrin::app
