// What the failsafe reads of the program's hooks and asks of them, as the
// program wires it.
#pragma once

#include "keyboard_hook/keyboard_hook.h"
#include "modifier_failsafe/modifier_failsafe.h"

namespace velutrin::modifier_failsafe {

[[nodiscard]] inline HookModifierView hook_view(keyboard_hook::KeyboardHook& hook) {
  return HookModifierView{
      [&hook](input::ModifierClass c) { return hook.modifier_class_held(c); },
      [&hook](input::ModifierClass c) { hook.clear_modifier_class(c); },
      [&hook](input::ModifierClass c) { return hook.modifier_class_swallowed_down(c); },
      [&hook](const input::UnseenInputWatch::Finding& unseen) { return hook.forget_unconfirmed_modifiers(unseen); },
      [&hook] { return hook.holds_keys_at_risk(); }};
}

}  // namespace velutrin::modifier_failsafe
