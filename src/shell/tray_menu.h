// The tray icon's menu as data, built afresh from the settings at every
// build, and what a click on each entry asks for.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <vector>

#include "config/app_config.h"
#include "input/served_shortcuts.h"
#include "platform/served_system_settings.h"
#include "platform/tray.h"

namespace velutrin::shell {

inline constexpr std::string_view tray_id = "velutrin-tray";

// The label with the shortcut behind a tab, or the label alone when there
// is no shortcut text.
[[nodiscard]] std::string format_menu_label(std::string_view text, const std::optional<std::string>& shortcut);

// Which shortcuts the program serves. A desktop shortcut is named only while
// it works: as the hotkey thread last judged it (a chord another program
// holds is not named), or, for a chord it has not judged yet, as its kind
// allows. Where the keyboard hook does not see the user's keys (the Linux
// build) the dictation chord and every chord only the hook matches are not
// shown.
struct TrayShortcuts {
  bool hook_sees_user_input{true};
  input::ServedShortcuts served{};
};

// The shortcut texts are the settings' own hotkey labels, so the menu and
// the settings name a shortcut alike. The touchpad entry is there only where
// the system serves the block.
[[nodiscard]] platform::TrayMenu build_tray_menu(const config::AppConfig& settings, TrayShortcuts served = {},
                                                 const platform::ServedSystemSettings& system = {});
// The entries alone, without their pictures.
[[nodiscard]] std::vector<platform::TrayMenuItem> tray_menu_items(const config::AppConfig& settings,
                                                                  const TrayShortcuts& served,
                                                                  const platform::ServedSystemSettings& system = {});
// Whether a change of the settings from `was` to `now` changes what the menu
// shows, whatever the desktop serves: the menu is then built again.
[[nodiscard]] bool tray_menu_changes(const config::AppConfig& was, const config::AppConfig& now);

// What a menu entry asks the program to do.
struct TrayRequest {
  enum class Kind : std::uint8_t { quit, launch, open_website, toggle_touchpad };
  Kind kind;
  std::string argument;  // launch: the argument the program is started with
  friend bool operator==(const TrayRequest&, const TrayRequest&) = default;
};
[[nodiscard]] std::optional<TrayRequest> tray_request_for(std::string_view entry_id);

// Only a released left click opens the editor.
[[nodiscard]] bool opens_editor(const platform::TrayIconEvent& event);

}  // namespace velutrin::shell
