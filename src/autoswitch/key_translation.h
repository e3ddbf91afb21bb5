// Turning a key press into the text it types in the focused window: letters
// straight from the key, Shift, Caps Lock and the focus layout; every other
// key through the layout's own translation.
#pragma once

#include <string>

#include "autoswitch/focus_probe.h"
#include "input/held_modifiers.h"
#include "platform/key_state.h"
#include "platform/keyboard_layouts.h"

namespace velutrin::autoswitch {

// Tab, Enter and Space give their characters; no text is an empty result.
// `focus` is the window the key goes to, with its layout; `held` the
// modifiers as the hook read them for this key.
[[nodiscard]] std::u32string translate_key(platform::VirtualKey vk, std::uint32_t scan,
                                           const input::HeldModifiers& held, platform::KeyState& keys,
                                           platform::KeyboardLayouts& layouts, const FocusRecord& focus);

// The characters of the US keys, for when the keyboard state cannot be read.
[[nodiscard]] char32_t us_key_character(platform::VirtualKey vk);

// True for a character that belongs to a word: letters, the characters a
// layout map turns into letters, and (inside a word only) digits and ' , - . / \ _.
[[nodiscard]] bool is_word_char(char32_t c, bool in_word);

}  // namespace velutrin::autoswitch
