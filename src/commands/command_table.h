// The pages' whole command surface, registered in one place: each subsystem
// adds its commands with one call, given what its commands reach.
#pragma once

#include <array>
#include <functional>
#include <string_view>

#include "commands/dispatcher.h"
#include "commands/keyboard_assistance.h"
#include "commands/settings_commands.h"
#include "platform/served_system_settings.h"
#include "shell/window_shell.h"

namespace velutrin::commands {

// Commands that the program's own code calls and no page does. They reach
// key injection, the foreground window's selection, the touchpad and the
// paid correction quota, so a page that calls one is refused.
inline constexpr std::array<std::string_view, 14> program_only_commands{
    "append_autoswitch_diagnostic_note",
    "begin_screenshot_hotkey_capture",
    "call_api_command",
    "cancel_screenshot_hotkey_capture",
    "config_exists",
    "format_screenshot_hotkey",
    "get_screenshot_settings",
    "get_virtual_desktop_bounds",
    "open_external_url",
    "position_editor_window",
    "toggle_autoswitch_layout",
    "toggle_touchpad",
    "trigger_copy_and_get_text",
    "trigger_paste_text",
};

// Makes `dispatcher` refuse the program-only commands to pages, as the
// program's own table does; stand-ins of the back end use it too, so they
// refuse exactly what the program refuses.
void refuse_program_only_commands(Dispatcher& dispatcher);

// A subsystem that registers its own commands (it lives in a library that
// builds on this one); empty when the subsystem is not part of the build.
using CommandRegistration = std::function<Status(Dispatcher&)>;

struct CommandOwners {
  shell::WindowShell& windows;
  SettingsCommandPorts settings;
  KeyboardAssistancePorts keyboard_assistance;
  CommandRegistration clipboard;
  CommandRegistration ai_and_account;
  // The start-up orb's page has mounted: the orb goes.
  std::function<void()> startup_ui_ready{};
  // The auto-switching engine's commands (diagnostics, logs, preview, user
  // dictionaries), registered by the engine's own code.
  CommandRegistration autoswitch{};
  CommandRegistration voice_dictation{};
  // What the composition root knows of this system's platform parts.
  platform::ServedSystemSettings served_system_settings{};
};

Status register_commands(Dispatcher& dispatcher, CommandOwners owners);

}  // namespace velutrin::commands
