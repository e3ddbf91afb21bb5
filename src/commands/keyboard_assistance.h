// The one-shot answer to "can the program help with my typing right now?":
// is the keyboard hook installed and healthy, is something holding the
// keyboard machinery busy, are two helpful switches on. It only reads.
#pragma once

#include <functional>

#include "commands/dispatcher.h"
#include "config/app_config.h"

namespace velutrin::commands {

// A function left empty reads as false: its owner is not running.
struct KeyboardAssistancePorts {
  std::function<bool()> keyboard_installed;
  std::function<bool()> keyboard_healthy;
  std::function<bool()> capture_active;
  std::function<bool()> voice_active;
  std::function<bool()> replacement_active;
  // Read afresh at every check; a missing or unreadable file gives the defaults.
  std::function<config::AppConfig()> load_settings;
  // False where the system's hooks do not see the user's keys (the Linux
  // build): the keyboard is then never ready, and the answer says why.
  bool keyboard_hook_available{true};
};

// The record `KeyboardAssistanceStatus`, its six fields in order, then
// `keyboard_hook_available`.
[[nodiscard]] Json check_keyboard_assistance(const KeyboardAssistancePorts& ports);

Status add_keyboard_assistance_command(Dispatcher& dispatcher, KeyboardAssistancePorts ports);

}  // namespace velutrin::commands
