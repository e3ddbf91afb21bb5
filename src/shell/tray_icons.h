// The small pictures of the tray menu's entries, drawn at build time from
// vector drawings and stored in the program as PNG files.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "platform/tray.h"

namespace velutrin::shell {

// Editor, clipboard, voice input, text correction, screenshot, settings,
// web site, exit: the menu's icon indexes.
inline constexpr std::size_t tray_icon_count = 8;
inline constexpr std::uint32_t tray_icon_side = 28;

// The stored PNG of one icon; empty past the last index.
[[nodiscard]] std::string_view tray_icon_png(std::size_t index);

// One icon's pixels, straight (not premultiplied) RGBA.
[[nodiscard]] Result<platform::TrayImage> render_tray_icon(std::size_t index);

// All icons in index order. An icon that cannot be decoded (only a broken
// build gives one) is an empty image, which the trays leave out: a missing
// picture must not cost the user the menu.
[[nodiscard]] std::vector<platform::TrayImage> tray_menu_icons();

}  // namespace velutrin::shell
