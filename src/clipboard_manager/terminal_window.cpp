#include "clipboard_manager/terminal_window.h"

#include <algorithm>
#include <array>
#include <string>

#include "common/utf.h"

namespace velutrin::clipboard_manager {
namespace {

constexpr std::array<std::string_view, 25> kTerminalImages{
    // Windows
    "wt.exe", "cmd.exe", "pwsh.exe", "tabby.exe", "kitty.exe", "putty.exe", "xshell.exe", "wezterm.exe",
    "termius.exe", "xshell7.exe", "conhost.exe", "terminal.exe", "netcatty.exe", "alacritty.exe",
    "powershell.exe", "windowsterminal.exe",
    // X11: these paste with Ctrl+Shift+V, so a Ctrl+V would insert nothing
    "xterm", "gnome-terminal-server", "konsole", "kitty", "alacritty", "wezterm-gui", "xfce4-terminal", "tilix",
    "urxvt"};

constexpr std::array<std::string_view, 9> kTerminalTitleWords{
    "terminal", "command prompt", "powershell", "pwsh", "cmd", "ssh", "shell", "netcatty", "termius"};

// Titles are compared as Windows reads them: at most 255 UTF-16 units.
constexpr std::size_t kTitleUnits = 255;

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return out;
}

}  // namespace

std::string lower_file_name(std::string_view image_path) {
  const std::size_t slash = image_path.find_last_of("\\/");
  return ascii_lower(slash == std::string_view::npos ? image_path : image_path.substr(slash + 1));
}

bool is_terminal(std::string_view image_path, std::string_view title) {
  const std::string name = lower_file_name(image_path);
  if (name.empty()) return false;
  if (std::ranges::find(kTerminalImages, name) != kTerminalImages.end()) return true;
  std::u16string units = utf8_to_utf16(title);
  if (units.size() > kTitleUnits) units.resize(kTitleUnits);
  const std::string lowered = ascii_lower(utf16_to_utf8(units));
  return std::ranges::any_of(kTerminalTitleWords,
                             [&](std::string_view word) { return lowered.find(word) != std::string::npos; });
}

bool is_terminal_window(platform::WindowSystem& windows, platform::Hwnd window) {
  if (window == 0) return false;
  const auto owner = windows.window_thread_process(window);
  if (!owner) return false;
  const auto path = windows.process_image_path(owner->process);
  if (!path) return false;
  return is_terminal(*path, windows.window_title(window));
}

}  // namespace velutrin::clipboard_manager
