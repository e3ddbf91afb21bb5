// The eleven modifier keys and their four classes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "platform/input_types.h"

namespace velutrin::input {

enum class ModifierClass : std::uint8_t { ctrl, alt, shift, win };

[[nodiscard]] constexpr std::optional<ModifierClass> modifier_class_of(platform::VirtualKey key) {
  switch (key) {
    case platform::vk::control:
    case platform::vk::lcontrol:
    case platform::vk::rcontrol: return ModifierClass::ctrl;
    case platform::vk::menu:
    case platform::vk::lmenu:
    case platform::vk::rmenu: return ModifierClass::alt;
    case platform::vk::shift:
    case platform::vk::lshift:
    case platform::vk::rshift: return ModifierClass::shift;
    case platform::vk::lwin:
    case platform::vk::rwin: return ModifierClass::win;
    default: return std::nullopt;
  }
}

[[nodiscard]] constexpr bool is_modifier_key(platform::VirtualKey key) { return modifier_class_of(key).has_value(); }

[[nodiscard]] constexpr bool is_shift_key(platform::VirtualKey key) {
  return modifier_class_of(key) == ModifierClass::shift;
}

// The modifier keys a word is typed through: a key-down of one of them
// neither spoils a Shift tap nor ends a pending delimiter. The left and right
// Ctrl keys are not among them, so Shift with Ctrl is never a tap.
[[nodiscard]] constexpr bool is_typing_modifier(platform::VirtualKey key) {
  return is_modifier_key(key) && key != platform::vk::lcontrol && key != platform::vk::rcontrol;
}

// All eleven, in the order in which release_all_modifiers lets go of them.
inline constexpr std::array<platform::VirtualKey, 11> kModifierReleaseOrder = {
    platform::vk::control, platform::vk::lcontrol, platform::vk::rcontrol, platform::vk::menu,
    platform::vk::lmenu,   platform::vk::rmenu,    platform::vk::shift,    platform::vk::lshift,
    platform::vk::rshift,  platform::vk::lwin,     platform::vk::rwin,
};

}  // namespace velutrin::input
