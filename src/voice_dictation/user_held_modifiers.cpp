#include "voice_dictation/user_held_modifiers.h"

#include <cstddef>

namespace velutrin::voice_dictation {
namespace {

constexpr std::uint32_t key_bit(platform::VirtualKey vk) {
  for (std::size_t i = 0; i < input::kModifierReleaseOrder.size(); ++i) {
    if (input::kModifierReleaseOrder[i] == vk) return 1U << i;
  }
  return 0;
}

constexpr std::uint32_t class_bit(input::ModifierClass modifier) { return 1U << static_cast<unsigned>(modifier); }

constexpr std::uint32_t keys_of(input::ModifierClass modifier) {
  std::uint32_t keys = 0;
  for (const platform::VirtualKey vk : input::kModifierReleaseOrder) {
    if (input::modifier_class_of(vk) == modifier) keys |= key_bit(vk);
  }
  return keys;
}

}  // namespace

void UserHeldModifiers::user_event(platform::VirtualKey vk, bool key_down) {
  const auto modifier = input::modifier_class_of(vk);
  if (!modifier) return;
  if (key_down) {
    user_keys_.fetch_or(key_bit(vk));
    // The user's press puts the system's state right again.
    released_by_program_.fetch_and(~class_bit(*modifier));
  } else {
    user_keys_.fetch_and(~key_bit(vk));
  }
}

void UserHeldModifiers::program_key_up(platform::VirtualKey vk) {
  if (const auto modifier = input::modifier_class_of(vk)) released_by_program_.fetch_or(class_bit(*modifier));
}

bool UserHeldModifiers::held(input::ModifierClass modifier, bool system_says_down) const {
  if (system_says_down) return true;
  return (released_by_program_.load() & class_bit(modifier)) != 0 && (user_keys_.load() & keys_of(modifier)) != 0;
}

}  // namespace velutrin::voice_dictation
