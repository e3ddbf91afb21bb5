// The window model the test hosts keep for each window the program creates:
// what the program asked of it (visibility, focus, title, size, flags), for
// tests to read back. Each host adds what only it tracks.
#pragma once

#include <optional>
#include <string>

#include "platform/host.h"

namespace velutrin::testing {

struct HostWindowRecord {
  platform::WindowSpec spec;
  bool visible{false};
  bool minimized{false};
  bool maximized{false};
  bool focused{false};
  bool always_on_top{false};
  bool shadow{true};
  int drag_starts{0};  // moves the page asked for
  std::string title;
  platform::LogicalSize size;
  std::optional<platform::LogicalSize> min_size;

  // A new window as `spec` describes it; focus is left to each host.
  void start_from(const platform::WindowSpec& created) {
    spec = created;
    visible = created.visible;
    title = created.title;
    size = created.size;
    min_size = created.min_size;
    always_on_top = created.always_on_top;
    shadow = created.shadow;
  }
};

}  // namespace velutrin::testing
