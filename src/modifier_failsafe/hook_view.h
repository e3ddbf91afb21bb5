// What the failsafe reads of the program's hooks and asks of them, as the
// program wires it.
#pragma once

#include "keyboard_hook/keyboard_hook.h"
#include "keyboard_hook/mouse_hook.h"
#include "modifier_failsafe/modifier_failsafe.h"

namespace velutrin::modifier_failsafe {

// `mouse` may be null: only the keyboard hook's events then count as seen.
[[nodiscard]] inline HookModifierView hook_view(keyboard_hook::KeyboardHook& hook,
                                                const keyboard_hook::MouseHook* mouse) {
  return HookModifierView{
      [&hook](input::ModifierClass c) { return hook.modifier_class_held(c); },
      [&hook](input::ModifierClass c) { hook.clear_modifier_class(c); },
      [&hook](input::ModifierClass c) { return hook.modifier_class_swallowed_down(c); },
      [&hook, mouse] { return hook.event_count() + (mouse != nullptr ? mouse->event_count() : 0U); },
      [&hook] { return hook.forget_unconfirmed_modifiers(); }};
}

}  // namespace velutrin::modifier_failsafe
