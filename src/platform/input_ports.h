// The input facilities that the hooks, hotkeys, injection and the
// auto-switching engine receive at construction, bundled. The composition
// root fills it from the real session (Windows) or the simulated one.
#pragma once

#include "platform/hotkey_registration.h"
#include "platform/input_injection.h"
#include "platform/key_state.h"
#include "platform/keyboard_layouts.h"
#include "platform/last_input.h"
#include "platform/low_level_hooks.h"
#include "platform/message_boxes.h"
#include "platform/thread_messages.h"
#include "platform/window_system.h"

namespace velutrin::platform {

struct InputPorts {
  InputInjection& injection;
  KeyState& key_state;
  LowLevelHooks& hooks;
  ThreadMessages& messages;
  KeyboardLayouts& layouts;
  WindowSystem& windows;
  HotkeyRegistration& hotkeys;
  MessageBoxes& message_boxes;
  LastInput& last_input;
};

}  // namespace velutrin::platform
