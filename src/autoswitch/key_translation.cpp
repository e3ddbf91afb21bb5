/*
 * Turns a key press into text and decides which characters belong to a word. Tab, Enter, Space and
 * A to Z are answered without the layout; other keys go through it with the hook's modifiers added
 * to the keyboard state. If that state cannot be read, a fixed US table answers instead. Nothing
 * is kept between calls.
 */
#include "autoswitch/key_translation.h"

#include "autoswitch/layout_conversion.h"
#include "common/utf.h"

namespace velutrin::autoswitch {
namespace {

namespace vk = platform::vk;

// Half of a UTF-16 pair is no character by itself, so translate_key gives no text for one.
bool is_surrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDFFF; }

}  // namespace

char32_t us_key_character(platform::VirtualKey key) {
  if (key >= vk::key_0 && key <= vk::key_0 + 9) return key;
  switch (key) {
    case vk::oem_1: return U';';
    case vk::oem_plus: return U'=';
    case vk::oem_comma: return U',';
    case vk::oem_minus: return U'-';
    case vk::oem_period: return U'.';
    case vk::oem_2: return U'/';
    case vk::oem_3: return U'`';
    case vk::oem_4: return U'[';
    case vk::oem_5: return U'\\';
    case vk::oem_6: return U']';
    case vk::oem_7: return U'\'';
    default: return 0;
  }
}

std::u32string translate_key(platform::VirtualKey key, std::uint32_t scan, const input::HeldModifiers& held,
                             platform::KeyState& keys,
                             platform::KeyboardLayouts& layouts, const FocusRecord& focus) {
  if (key == vk::tab) return U"\t";
  if (key == vk::enter) return U"\r";
  if (key == vk::space) return U" ";
  if (key >= vk::key_a && key <= vk::key_z) {
    const bool shift = held.down(vk::lshift) || held.down(vk::rshift);
    const bool caps = keys.is_toggled(vk::capital);
    // Shift and Caps Lock cancel out: with both on, key 0x41 gains 32 and becomes 0x61, a small a.
    char32_t letter = (shift != caps) ? key : static_cast<char32_t>(key + 32);
    if (focus.language == Language::ru) {
      if (const auto mapped = en_to_ru(letter)) letter = *mapped;
    }
    return std::u32string(1, letter);
  }

  auto state = keys.get_keyboard_state();
  if (!state) {
    const char32_t c = us_key_character(key);
    return c == 0 ? std::u32string() : std::u32string(1, c);
  }
  constexpr std::uint8_t down = 0x80;
  // Bits are only added, so a modifier the state already shows as down stays down even if the hook
  // does not report it.
  if (held.shift()) {
    (*state)[vk::shift] |= down;
    (*state)[vk::lshift] |= down;
    (*state)[vk::rshift] |= down;
  }
  if (held.down(vk::control)) (*state)[vk::control] |= down;
  if (held.down(vk::menu)) (*state)[vk::menu] |= down;
  (*state)[key & 0xFFU] |= down;

  const platform::Hkl layout = focus.layout;
  std::u16string out;
  // Flag 0x4 keeps the thread's dead-key state: a hook must not disturb the
  // user's own composition.
  const int produced = layouts.to_unicode_ex(key, scan, *state, out, 0x4, layout);
  if (produced == 1 && !out.empty()) {
    return is_surrogate(out[0]) ? std::u32string() : std::u32string(1, out[0]);
  }
  // Converted as a whole, so two units forming a surrogate pair become one character.
  if (produced >= 2) {
    const std::size_t units = std::min<std::size_t>(static_cast<std::size_t>(produced), out.size());
    return utf8_to_utf32(utf16_to_utf8(std::u16string_view(out).substr(0, units)));
  }
  // Reached when the layout typed nothing or the key is a dead key. The mask drops the dead-key
  // flag in the top bit: 0x8000005E becomes 0x5E.
  const auto mapped = static_cast<char32_t>(layouts.map_virtual_key_ex(key, platform::mapvk::vk_to_char, layout) & 0xFFFFU);
  if (mapped == 0 || is_surrogate(mapped)) return {};
  return std::u32string(1, mapped);
}

bool is_word_char(char32_t c, bool in_word) {
  if (is_ascii_letter(c) || is_cyrillic_letter(c)) return true;
  // Tested before the punctuation below, so a character accepted here can also start a word.
  if (maps_to_letter(c)) return true;
  if (c >= U'0' && c <= U'9') return in_word;
  switch (c) {
    case U'\'': case U',': case U'-': case U'.': case U'/': case U'\\': case U'_': return in_word;
    default: return false;
  }
}

}  // namespace velutrin::autoswitch
