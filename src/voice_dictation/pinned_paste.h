// Where dictated text goes. Live phrases are typed while the user keeps
// talking, seconds after the chord went down; by then the user may have
// clicked into a chat or a terminal. Text therefore goes only to the window
// that was in front when the dictation started: it is brought back to the
// front when the user moved away, and when it is gone nothing is typed.
#pragma once

#include <functional>
#include <string_view>

#include "platform/input_types.h"
#include "platform/window_system.h"

namespace velutrin::voice_dictation {

class PinnedPaste {
 public:
  // `paste` types the text into whatever window is in front.
  PinnedPaste(platform::WindowSystem& windows, std::function<void(std::string_view)> paste);

  // The window in front now; 0 when none is.
  [[nodiscard]] platform::Hwnd foreground_target();

  // Types `text` into `target`, first bringing it back to the front when
  // another window took it. False, with nothing typed, when the target no
  // longer exists or will not come to the front. A target of 0 (no window
  // was in front at the start) pins nothing: the text goes to the front.
  [[nodiscard]] bool paste_into(platform::Hwnd target, std::string_view text);

 private:
  platform::WindowSystem& windows_;
  std::function<void(std::string_view)> paste_;
};

}  // namespace velutrin::voice_dictation
