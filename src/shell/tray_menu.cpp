#include "shell/tray_menu.h"

#include <array>

#include "input/hotkey_label.h"
#include "localization/ui_strings.h"
#include "shell/tray_icons.h"

namespace velutrin::shell {
namespace {

using platform::TrayMenuItem;

TrayMenuItem entry(std::string_view id, std::string_view text, std::optional<std::string> shortcut, std::size_t icon,
                   bool enabled = true) {
  TrayMenuItem item;
  item.id = std::string(id);
  item.label = format_menu_label(text, shortcut);
  item.enabled = enabled;
  item.icon = icon;
  return item;
}

TrayMenuItem separator() { return {TrayMenuItem::Kind::separator, {}, {}, true, false, std::nullopt}; }

}  // namespace

std::string format_menu_label(std::string_view text, const std::optional<std::string>& shortcut) {
  if (!shortcut || shortcut->empty()) return std::string(text);
  return std::string(text) + "\t" + *shortcut;
}

std::vector<platform::TrayMenuItem> tray_menu_items(const config::AppConfig& settings, const TrayShortcuts& served,
                                                    const platform::ServedSystemSettings& system) {
  const auto& g = settings.general;
  const auto& texts = localization::ui_strings_for_language(g.ui_language);
  const auto when = [](bool condition, std::string label) -> std::optional<std::string> {
    if (!condition) return std::nullopt;
    return label;
  };
  std::vector<TrayMenuItem> items;
  // A shortcut is named only where something serves it: the desktop's
  // registration, or the keyboard hook where it sees the user's keys.
  const auto hook = served.hook_sees_user_input;
  const auto shown = [&served, hook](input::DesktopShortcut shortcut, const input::HotkeyParts& chord) {
    return input::shortcut_works(served.served, shortcut, chord, hook) ? input::format_hotkey_label(chord)
                                                                       : std::string();
  };
  const input::HotkeyParts alt_y{g.alt_y_hotkey_ctrl, g.alt_y_hotkey_alt, g.alt_y_hotkey_shift, false,
                                 g.alt_y_hotkey_vk, 0};
  const input::HotkeyParts alt_n{g.alt_n_hotkey_ctrl, g.alt_n_hotkey_alt, g.alt_n_hotkey_shift, false,
                                 g.alt_n_hotkey_vk, 0};
  const input::HotkeyParts history{g.clipboard_history_hotkey_ctrl, g.clipboard_history_hotkey_alt,
                                   g.clipboard_history_hotkey_shift, g.clipboard_history_hotkey_win,
                                   g.clipboard_history_hotkey_vk, g.clipboard_history_hotkey_scan_code};
  const input::HotkeyParts screenshot{g.screenshot_hotkey_ctrl, g.screenshot_hotkey_alt, g.screenshot_hotkey_shift,
                                      false, g.screenshot_hotkey_vk, g.screenshot_hotkey_scan_code};
  const input::HotkeyParts voice{g.voice_hotkey_ctrl_enabled, g.voice_hotkey_alt_enabled,
                                 g.voice_hotkey_shift_enabled, false, g.voice_hotkey_vk, g.voice_hotkey_scan_code};
  using input::DesktopShortcut;
  // Both AI chords are live only while the AI hotkeys are on.
  items.push_back(entry("work", texts.tray_editor, when(g.ai_hotkeys_enabled, shown(DesktopShortcut::alt_y, alt_y)), 0));
  items.push_back(entry("history", texts.tray_clipboard,
                        when(input::clipboard_history_chord_wanted(g.clipboard_history_enabled,
                                                                   g.clipboard_history_hotkeys_enabled,
                                                                   g.remap_hotkeys_enabled, hook),
                             shown(DesktopShortcut::clipboard_history, history)),
                        1));
  // The dictation chord is the keyboard hook's alone.
  items.push_back(entry("voice_input", texts.tray_voice_input,
                        hook ? input::format_hotkey_label(voice) : std::string(), 2));
  items.push_back(entry("text_correction", texts.tray_text_correction,
                        when(g.ai_hotkeys_enabled, shown(DesktopShortcut::alt_n, alt_n)), 3));
  items.push_back(entry("screenshot", texts.tray_region_screenshot,
                        when(g.screenshots_enabled && g.screenshot_hotkey_enabled,
                             shown(DesktopShortcut::screenshot, screenshot)),
                        4, g.screenshots_enabled));
  // Where nothing switches the touchpad, the entry would be a switch that
  // does nothing; the setting itself stays in the file as the user left it.
  if (system.touchpad_block) {
    items.push_back(separator());
    items.push_back({TrayMenuItem::Kind::check, "touchpad_lock", std::string(texts.tray_touchpad_lock), true,
                     g.block_touchpad, std::nullopt});
  }
  items.push_back(separator());
  items.push_back(entry("settings", texts.tray_settings, std::nullopt, 5));
  items.push_back(entry("website", texts.tray_website, std::nullopt, 6));
  items.push_back(separator());
  items.push_back(entry("quit", texts.tray_exit, std::nullopt, 7));
  return items;
}

platform::TrayMenu build_tray_menu(const config::AppConfig& settings, TrayShortcuts served,
                                   const platform::ServedSystemSettings& system) {
  platform::TrayMenu menu;
  menu.items = tray_menu_items(settings, served, system);
  menu.icons = tray_menu_icons();
  return menu;
}

bool tray_menu_changes(const config::AppConfig& was, const config::AppConfig& now) {
  // Every shortcut counted as served, so a change of one the desktop holds
  // elsewhere counts too: the hotkey thread may find it free now.
  const TrayShortcuts all{};
  return tray_menu_items(was, all) != tray_menu_items(now, all);
}

std::optional<TrayRequest> tray_request_for(std::string_view id) {
  using K = TrayRequest::Kind;
  static const std::array<std::pair<std::string_view, std::string_view>, 5> windows{{
      {"work", "main"},
      {"history", "history"},
      {"settings", "settings"},
      {"voice_input", "voice_help"},
      {"text_correction", "text_correction_help"},
  }};
  for (const auto& [entry_id, label] : windows) {
    if (id == entry_id) return TrayRequest{K::launch, "--open-window=" + std::string(label)};
  }
  if (id == "quit") return TrayRequest{K::quit, {}};
  if (id == "screenshot") return TrayRequest{K::launch, "--start-region-capture"};
  if (id == "website") return TrayRequest{K::open_website, {}};
  if (id == "touchpad_lock") return TrayRequest{K::toggle_touchpad, {}};
  return std::nullopt;
}

bool opens_editor(const platform::TrayIconEvent& event) {
  return event.kind == platform::TrayIconEvent::Kind::click &&
         event.button == platform::TrayIconEvent::Button::left && event.released;
}

}  // namespace velutrin::shell
