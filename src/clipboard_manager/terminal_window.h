// Whether a window belongs to a terminal. A terminal takes Ctrl+C as an
// interrupt and Ctrl+A as "start of line", and runs what it is given, so the
// clipboard operations neither copy with key chords nor paste with Ctrl+V
// there.
#pragma once

#include <string>
#include <string_view>

#include "platform/input_types.h"
#include "platform/window_system.h"

namespace velutrin::clipboard_manager {

// By the file name of the window's process image (Windows terminals and the
// common X11 ones), else by words in its title. A window whose process cannot
// be read counts as no terminal, without a look at its title.
[[nodiscard]] bool is_terminal_window(platform::WindowSystem& windows, platform::Hwnd window);

// The file name of a process image path, ASCII letters lower-cased.
[[nodiscard]] std::string lower_file_name(std::string_view image_path);

// The same test on what was read: the image path and the title.
[[nodiscard]] bool is_terminal(std::string_view image_path, std::string_view title);

}  // namespace velutrin::clipboard_manager
