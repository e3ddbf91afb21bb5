/*
 * Builds three keyboard layouts on first use and answers key and character queries from them. The
 * make functions fill a table in layers: shared scan codes and common keys first, then letters,
 * number row and punctuation, so a later step may overwrite an earlier one. The find functions
 * hand out pointers into one static array, and a caller passes such a table to the translation and
 * mapping functions, which only read it. The pending dead key belongs to the caller and travels in
 * and out of translate_key, so no typing state is kept here. key_for_character searches the same
 * tables backwards, from character to key.
 */
#include "platform/sim/keyboard_layout_tables.h"

#include <utility>

namespace velutrin::sim {
namespace {

using platform::KeyboardState;
using platform::VirtualKey;
namespace vk = platform::vk;
namespace mapvk = platform::mapvk;

// The prefix is kept apart from the code because two keys can share one: number pad 7 and Home
// both have 0x47, and only extended tells them apart.
struct ScanEntry {
  VirtualKey vk;
  std::uint16_t scan;
  bool extended;
};

// Set-1 scan codes of the US keyboard. Positions are physical: the other
// layouts differ only where a key carries another virtual key.
constexpr ScanEntry kUsScanCodes[] = {
    {vk::escape, 0x01, false}, {0x31, 0x02, false}, {0x32, 0x03, false}, {0x33, 0x04, false},
    {0x34, 0x05, false}, {0x35, 0x06, false}, {0x36, 0x07, false}, {0x37, 0x08, false},
    {0x38, 0x09, false}, {0x39, 0x0A, false}, {0x30, 0x0B, false}, {vk::oem_minus, 0x0C, false},
    {vk::oem_plus, 0x0D, false}, {vk::back, 0x0E, false}, {vk::tab, 0x0F, false},
    {'Q', 0x10, false}, {'W', 0x11, false}, {'E', 0x12, false}, {'R', 0x13, false}, {'T', 0x14, false},
    {'Y', 0x15, false}, {'U', 0x16, false}, {'I', 0x17, false}, {'O', 0x18, false}, {'P', 0x19, false},
    {vk::oem_4, 0x1A, false}, {vk::oem_6, 0x1B, false}, {vk::enter, 0x1C, false},
    {vk::control, 0x1D, false}, {vk::lcontrol, 0x1D, false}, {vk::rcontrol, 0x1D, true},
    {'A', 0x1E, false}, {'S', 0x1F, false}, {'D', 0x20, false}, {'F', 0x21, false}, {'G', 0x22, false},
    {'H', 0x23, false}, {'J', 0x24, false}, {'K', 0x25, false}, {'L', 0x26, false},
    {vk::oem_1, 0x27, false}, {vk::oem_7, 0x28, false}, {vk::oem_3, 0x29, false},
    {vk::shift, 0x2A, false}, {vk::lshift, 0x2A, false}, {vk::oem_5, 0x2B, false},
    {'Z', 0x2C, false}, {'X', 0x2D, false}, {'C', 0x2E, false}, {'V', 0x2F, false}, {'B', 0x30, false},
    {'N', 0x31, false}, {'M', 0x32, false}, {vk::oem_comma, 0x33, false}, {vk::oem_period, 0x34, false},
    {vk::oem_2, 0x35, false}, {vk::rshift, 0x36, false}, {vk::multiply, 0x37, false},
    {vk::menu, 0x38, false}, {vk::lmenu, 0x38, false}, {vk::rmenu, 0x38, true}, {vk::space, 0x39, false},
    {vk::capital, 0x3A, false}, {0x70, 0x3B, false}, {0x71, 0x3C, false}, {0x72, 0x3D, false},
    {0x73, 0x3E, false}, {0x74, 0x3F, false}, {0x75, 0x40, false}, {0x76, 0x41, false},
    {0x77, 0x42, false}, {0x78, 0x43, false}, {0x79, 0x44, false}, {vk::numlock, 0x45, false},
    {vk::scroll, 0x46, false}, {0x67, 0x47, false}, {0x68, 0x48, false}, {0x69, 0x49, false},
    {vk::subtract, 0x4A, false}, {0x64, 0x4B, false}, {0x65, 0x4C, false}, {0x66, 0x4D, false},
    {vk::add, 0x4E, false}, {0x61, 0x4F, false}, {0x62, 0x50, false}, {0x63, 0x51, false},
    {0x60, 0x52, false}, {vk::decimal, 0x53, false}, {vk::snapshot, 0x54, false},
    {vk::oem_102, 0x56, false}, {0x7A, 0x57, false}, {0x7B, 0x58, false},
    {vk::home, 0x47, true}, {vk::up, 0x48, true}, {vk::prior, 0x49, true}, {vk::left, 0x4B, true},
    {vk::right, 0x4D, true}, {vk::end, 0x4F, true}, {vk::down, 0x50, true}, {vk::next, 0x51, true},
    {vk::insert, 0x52, true}, {vk::del, 0x53, true}, {vk::lwin, 0x5B, true}, {vk::rwin, 0x5C, true},
    {vk::apps, 0x5D, true}, {vk::divide, 0x35, true},
};

// Leaves altgr and the dead-key flags alone, so make_de can add those in separate steps. The key
// indexes the array directly and has to be below 256. The Caps Lock flag is overwritten on each
// call, so a letter needs true passed every time.
void set_key(LayoutTable& table, VirtualKey key, char16_t normal, char16_t shifted, bool caps = false) {
  auto& entry = table.keys[key];
  entry.normal = normal;
  entry.shifted = shifted;
  entry.caps_lock = caps;
}

// Keys every layout here shares: space, the control keys and the number pad.
void set_common_keys(LayoutTable& table, char16_t decimal) {
  // Both arrays are indexed by virtual key. A key missing from the list keeps scan code 0, which
  // map_virtual_key takes to mean that the layout has no such key.
  for (const auto& entry : kUsScanCodes) {
    table.scan_of_vk[entry.vk] = entry.scan;
    table.extended_vk[entry.vk] = entry.extended;
  }
  set_key(table, vk::space, u' ', u' ');
  // The control keys hold the same character with and without Shift, so Shift+Enter still types
  // 0x0D. Their Ctrl variants come from control_character instead.
  set_key(table, vk::back, 0x08, 0x08);
  set_key(table, vk::tab, 0x09, 0x09);
  set_key(table, vk::enter, 0x0D, 0x0D);
  set_key(table, vk::escape, 0x1B, 0x1B);
  for (VirtualKey digit = 0; digit < 10; ++digit) {
    const auto character = static_cast<char16_t>(u'0' + digit);
    // Pad digits ignore Shift as well: digit 7 becomes key 0x67 and types 7 either way.
    set_key(table, static_cast<VirtualKey>(vk::numpad0 + digit), character, character);
  }
  set_key(table, vk::multiply, u'*', u'*');
  set_key(table, vk::add, u'+', u'+');
  set_key(table, vk::subtract, u'-', u'-');
  set_key(table, vk::divide, u'/', u'/');
  // The one pad key that depends on the layout: a point for US, a comma for Russian and German.
  set_key(table, vk::decimal, decimal, decimal);
}

// The digits of the number row, with what Shift makes of 0 to 9.
void set_number_row(LayoutTable& table, std::u16string_view shifted_digits) {
  // The string is indexed by the digit, not by the key's place on the row, so it needs ten
  // characters with that of 0 first. In the US string, index 2 is @, the character of Shift+2.
  // Caps Lock stays off for these keys.
  for (VirtualKey digit = 0; digit < 10; ++digit) {
    set_key(table, static_cast<VirtualKey>(vk::key_0 + digit), static_cast<char16_t>(u'0' + digit), shifted_digits[digit]);
  }
}

void set_latin_letters(LayoutTable& table) {
  // Letter keys have the code of their capital, so one value serves as key and as shifted
  // character; adding 0x20 gives the small letter, as 0x41 to 0x61 for A.
  for (char16_t letter = u'A'; letter <= u'Z'; ++letter) {
    set_key(table, letter, static_cast<char16_t>(letter + 0x20), letter, true);
  }
}

// No altgr character is set here, so translate_key types nothing for Ctrl+Alt with a key on this
// layout.
LayoutTable make_us() {
  LayoutTable table;
  table.hkl = en_us_layout;
  table.layout_id = "00000409";
  table.name = "US";
  set_common_keys(table, u'.');
  set_latin_letters(table);
  set_number_row(table, u")!@#$%^&*(");
  set_key(table, vk::oem_1, u';', u':');
  set_key(table, vk::oem_plus, u'=', u'+');
  set_key(table, vk::oem_comma, u',', u'<');
  set_key(table, vk::oem_minus, u'-', u'_');
  set_key(table, vk::oem_period, u'.', u'>');
  set_key(table, vk::oem_2, u'/', u'?');
  set_key(table, vk::oem_3, u'`', u'~');
  set_key(table, vk::oem_4, u'[', u'{');
  set_key(table, vk::oem_5, u'\\', u'|');
  set_key(table, vk::oem_6, u']', u'}');
  set_key(table, vk::oem_7, u'\'', u'"');
  // Types the same pair as oem_5. When key_for_character looks for a backslash it meets oem_5
  // first, as that has the lower key code.
  set_key(table, vk::oem_102, u'\\', u'|');
  return table;
}

// The list below covers all 26 letter keys with Cyrillic, so this layout has no key for a Latin
// letter, and key_for_character returns vk 0 for one.
LayoutTable make_ru() {
  LayoutTable table;
  table.hkl = ru_ru_layout;
  table.layout_id = "00000419";
  table.name = "Russian";
  set_common_keys(table, u',');
  // The Cyrillic letters by the key that carries them (US label first).
  constexpr std::pair<VirtualKey, char16_t> letters[] = {
      {'Q', u'й'}, {'W', u'ц'}, {'E', u'у'}, {'R', u'к'}, {'T', u'е'}, {'Y', u'н'}, {'U', u'г'},
      {'I', u'ш'}, {'O', u'щ'}, {'P', u'з'}, {vk::oem_4, u'х'}, {vk::oem_6, u'ъ'}, {'A', u'ф'},
      {'S', u'ы'}, {'D', u'в'}, {'F', u'а'}, {'G', u'п'}, {'H', u'р'}, {'J', u'о'}, {'K', u'л'},
      {'L', u'д'}, {vk::oem_1, u'ж'}, {vk::oem_7, u'э'}, {'Z', u'я'}, {'X', u'ч'}, {'C', u'с'},
      {'V', u'м'}, {'B', u'и'}, {'N', u'т'}, {'M', u'ь'}, {vk::oem_comma, u'б'},
      {vk::oem_period, u'ю'}, {vk::oem_3, u'ё'},
  };
  for (const auto& [key, lower] : letters) {
    // Capitals lie 0x20 below the small letters, as U+0430 and U+0410 for the first one. The
    // letter ё is U+0451 but its capital is U+0401, so the subtraction would give U+0431, a
    // different small letter.
    const char16_t upper = lower == u'ё' ? u'Ё' : static_cast<char16_t>(lower - 0x20);
    // Caps Lock applies to the punctuation keys in this list too, since here they carry letters:
    // oem_1 types ж.
    set_key(table, key, lower, upper, true);
  }
  set_number_row(table, u")!\"№;%:?*(");
  set_key(table, vk::oem_minus, u'-', u'_');
  set_key(table, vk::oem_plus, u'=', u'+');
  set_key(table, vk::oem_2, u'.', u',');
  set_key(table, vk::oem_5, u'\\', u'/');
  set_key(table, vk::oem_102, u'\\', u'/');
  return table;
}

LayoutTable make_de() {
  LayoutTable table;
  table.hkl = de_de_layout;
  table.layout_id = "00000407";
  table.name = "German";
  set_common_keys(table, u',');
  set_latin_letters(table);
  // QWERTZ: Z and Y trade places; the punctuation keys carry other keys.
  table.scan_of_vk['Z'] = 0x15;
  // These moves have to follow set_common_keys, which writes the US positions. The extended flags
  // need no change, because the moved keys send no prefix in either place.
  table.scan_of_vk['Y'] = 0x2C;
  table.scan_of_vk[vk::oem_1] = 0x1A;       // ü
  table.scan_of_vk[vk::oem_plus] = 0x1B;    // + * ~
  table.scan_of_vk[vk::oem_3] = 0x27;       // ö
  table.scan_of_vk[vk::oem_7] = 0x28;       // ä
  table.scan_of_vk[vk::oem_5] = 0x29;       // ^ °
  table.scan_of_vk[vk::oem_2] = 0x2B;       // # '
  table.scan_of_vk[vk::oem_4] = 0x0C;       // ß ?
  table.scan_of_vk[vk::oem_6] = 0x0D;       // ´ `
  set_number_row(table, u"=!\"§$%&/()");
  set_key(table, vk::oem_1, u'ü', u'Ü', true);
  set_key(table, vk::oem_3, u'ö', u'Ö', true);
  set_key(table, vk::oem_7, u'ä', u'Ä', true);
  // Caps Lock is left off here, unlike on the umlaut keys: with it on, the key still types ß, and
  // only Shift gives the question mark.
  set_key(table, vk::oem_4, u'ß', u'?');
  set_key(table, vk::oem_plus, u'+', u'*');
  set_key(table, vk::oem_2, u'#', u'\'');
  set_key(table, vk::oem_comma, u',', u';');
  set_key(table, vk::oem_period, u'.', u':');
  set_key(table, vk::oem_minus, u'-', u'_');
  set_key(table, vk::oem_102, u'<', u'>');
  set_key(table, vk::oem_5, u'^', u'°');
  // Only the unshifted side is dead: ^ waits for the next key, while Shift with the same key types
  // ° at once.
  table.keys[vk::oem_5].normal_dead = true;
  set_key(table, vk::oem_6, u'´', u'`');
  table.keys[vk::oem_6].normal_dead = true;
  table.keys[vk::oem_6].shifted_dead = true;
  constexpr std::pair<VirtualKey, char16_t> altgr[] = {
      {'Q', u'@'}, {'E', u'€'}, {'M', u'µ'}, {0x32, u'²'}, {0x33, u'³'}, {0x37, u'{'}, {0x38, u'['},
      {0x39, u']'}, {0x30, u'}'}, {vk::oem_4, u'\\'}, {vk::oem_plus, u'~'}, {vk::oem_102, u'|'},
  };
  // Only altgr is written, so the characters stored by set_key stay: E still types e and E, and
  // gives € with Ctrl+Alt.
  for (const auto& [key, character] : altgr) table.keys[key].altgr = character;
  const std::u16string_view bases = u"aeiouAEIOU";
  const std::u16string_view circumflex = u"âêîôûÂÊÎÔÛ";
  const std::u16string_view acute = u"áéíóúÁÉÍÓÚ";
  const std::u16string_view grave = u"àèìòùÀÈÌÒÙ";
  // The four strings run in parallel and must keep the same length and order. Index 1 takes e and
  // adds ê, é and è, one for each dead key.
  for (std::size_t i = 0; i < bases.size(); ++i) {
    table.compositions.push_back({u'^', bases[i], circumflex[i]});
    table.compositions.push_back({u'´', bases[i], acute[i]});
    table.compositions.push_back({u'`', bases[i], grave[i]});
  }
  // The letter y combines with the acute alone, so it stays out of the loop; ^ followed by y finds
  // no pair and types both characters.
  table.compositions.push_back({u'´', u'y', u'ý'});
  table.compositions.push_back({u'´', u'Y', u'Ý'});
  return table;
}

const std::array<LayoutTable, 3>& all_tables() {
  // A local static is built once, on the first call, even when several threads arrive together. It
  // lasts until the program ends, so pointers to its elements can be kept.
  static const std::array<LayoutTable, 3> tables{make_us(), make_ru(), make_de()};
  return tables;
}

// The high bit of a state byte means held; the low bit is the toggle, which translate_key reads
// for Caps Lock.
bool down(const KeyboardState& state, VirtualKey key) { return key < state.size() && (state[key] & 0x80U) != 0; }

// Ctrl with a key types a control character on these layouts.
char16_t control_character(VirtualKey key, bool shift) {
  // Works on the key code, not on the character it types, so Ctrl+C gives 0x03 (0x43 - 0x40) under
  // the Russian layout as well.
  if (key >= 'A' && key <= 'Z') return static_cast<char16_t>(key - 0x40);
  switch (key) {
    case vk::oem_4: return 0x1B;
    case vk::oem_6: return 0x1D;
    case vk::oem_5:
    case vk::oem_102: return 0x1C;
    case vk::back: return 0x7F;
    case vk::enter: return 0x0A;
    case vk::space: return u' ';
    case vk::escape: return 0x1B;
    // These two give a control character only with Shift, as ^ and _ are shifted characters on the
    // US keyboard. A result of 0 makes translate_key type nothing.
    case 0x36: return shift ? char16_t{0x1E} : char16_t{0};
    case vk::oem_minus: return shift ? char16_t{0x1F} : char16_t{0};
    default: return 0;
  }
}

}  // namespace

// Compares the whole handle, so a language match alone is not enough. The pointer leads into the
// static array and must not be deleted.
const LayoutTable* find_layout_table(platform::Hkl layout) {
  for (const auto& table : all_tables()) {
    if (table.hkl == layout) return &table;
  }
  return nullptr;
}

// The text has to match in full, leading zeros included: 419 does not find 00000419.
const LayoutTable* find_layout_table(std::string_view layout_id) {
  for (const auto& table : all_tables()) {
    if (table.layout_id == layout_id) return &table;
  }
  return nullptr;
}

// Returns the number of characters typed, 0 for none, or -1 when the key starts a dead key. The
// modifiers pick a character first; after that the pending dead key decides whether it is typed
// alone, combined or held back.
int translate_key(const LayoutTable& table, VirtualKey key, std::uint32_t scan_code, const KeyboardState& state,
                  std::u16string& out, char16_t& dead_key, bool keep_state) {
  // Emptied before the first check, so a result of 0 always comes with an empty string.
  out.clear();
  if ((scan_code & 0x8000U) != 0) return 0;  // a key-up types nothing
  const bool shift = down(state, vk::shift) || down(state, vk::lshift) || down(state, vk::rshift);
  const bool ctrl = down(state, vk::control) || down(state, vk::lcontrol) || down(state, vk::rcontrol);
  const bool alt = down(state, vk::menu) || down(state, vk::lmenu) || down(state, vk::rmenu);
  const bool caps = (state[vk::capital] & 0x01U) != 0;
  if (key >= table.keys.size()) return 0;
  const KeyCharacters& entry = table.keys[key];

  char16_t character = 0;
  bool is_dead = false;
  // Tested before Ctrl alone, because AltGr counts as Ctrl and Alt together; in the other order,
  // AltGr+Q on the German layout would give a control character instead of @.
  if (ctrl && alt) {
    character = entry.altgr;
  } else if (ctrl) {
    character = control_character(key, shift);
  } else {
    // Shift and Caps Lock cancel each other on letter keys: with both on, A types a small a. On
    // other keys Caps Lock has no effect.
    const bool upper = entry.caps_lock ? (shift != caps) : shift;
    character = upper ? entry.shifted : entry.normal;
    is_dead = upper ? entry.shifted_dead : entry.normal_dead;
  }
  if (character == 0) return 0;  // dead-key state survives keys that type nothing

  const char16_t pending = dead_key;
  if (is_dead) {
    if (pending != 0) {
      // Two dead keys in a row: both characters, the state is cleared.
      out = {pending, character};
      if (!keep_state) dead_key = 0;
      return 2;
    }
    out = {character};
    // With keep_state the caller only looks ahead: the result is the same but the pending key
    // stays as it was, here and at the other places that change it.
    if (!keep_state) dead_key = character;
    return -1;
  }
  if (pending == 0) {
    out = {character};
    return 1;
  }
  // From here on the pending key is used up, whether or not a composition is found.
  if (!keep_state) dead_key = 0;
  // Space types the accent by itself: ´ and then space gives a single ´.
  if (character == u' ') {
    out = {pending};
    return 1;
  }
  // Both parts must match, case included: ´ then e gives é, and ´ then E gives É.
  for (const auto& composition : table.compositions) {
    if (composition.dead == pending && composition.base == character) {
      out = {composition.result};
      return 1;
    }
  }
  // Without a match nothing is lost: ´ then x types both characters and returns 2.
  out = {pending, character};
  return 2;
}

std::uint32_t map_virtual_key(const LayoutTable& table, std::uint32_t code, std::uint32_t map_type) {
  switch (map_type) {
    case mapvk::vk_to_vsc:
    case mapvk::vk_to_vsc_ex: {
      if (code > 0xFF) return 0;
      const std::uint32_t scan = table.scan_of_vk[code];
      if (scan == 0) return 0;
      // Only the _ex query adds the prefix: the Up key gives 0xE048 there and plain 0x48
      // otherwise.
      return map_type == mapvk::vk_to_vsc_ex && table.extended_vk[code] ? (0xE000U | scan) : scan;
    }
    case mapvk::vsc_to_vk:
    case mapvk::vsc_to_vk_ex: {
      const bool extended = (code & 0xFF00U) == 0xE000U;
      const std::uint32_t scan = code & 0xFFU;
      // Left and right modifiers are settled before the search, since the tables list a general
      // and a sided key under one scan code. The _ex query names the side; the plain one gives the
      // general key.
      if (map_type == mapvk::vsc_to_vk_ex) {
        if (scan == 0x2A) return vk::lshift;
        if (scan == 0x36) return vk::rshift;
        if (scan == 0x1D) return extended ? vk::rcontrol : vk::lcontrol;
        if (scan == 0x38) return extended ? vk::rmenu : vk::lmenu;
      } else {
        if (scan == 0x2A || scan == 0x36) return vk::shift;
        if (scan == 0x1D) return vk::control;
        if (scan == 0x38) return vk::menu;
      }
      for (std::uint32_t key = 1; key < 256; ++key) {
        if (table.scan_of_vk[key] != scan || key == vk::lshift || key == vk::rshift || key == vk::lcontrol ||
            key == vk::rcontrol || key == vk::lmenu || key == vk::rmenu) {
          continue;
        }
        // Number-pad keys share scan codes with the navigation keys; the
        // prefix tells them apart.
        if (table.extended_vk[key] == extended || map_type == mapvk::vsc_to_vk) return key;
      }
      return 0;
    }
    case mapvk::vk_to_char: {
      // Letter keys answer with their own (capital) code on every layout.
      if (code >= 'A' && code <= 'Z') return code;
      if (code > 0xFF) return 0;
      const KeyCharacters& entry = table.keys[code];
      if (entry.normal == 0) return 0;
      // The top bit marks a dead key: oem_5 on the German layout gives 0x8000005E for ^.
      return entry.normal_dead ? (0x80000000U | entry.normal) : entry.normal;
    }
    default:
      return 0;
  }
}

KeyStroke key_for_character(const LayoutTable& table, char16_t character) {
  // Settled before the search because the tables hold Enter as 0x0D only, so a line feed would not
  // be found there.
  switch (character) {
    case u'\r':
    case u'\n': return {vk::enter, false, false};
    case u'\t': return {vk::tab, false, false};
    case 0x08: return {vk::back, false, false};
    case 0x1B: return {vk::escape, false, false};
    default: break;
  }
  // Main block first, so digits come from the number row, not the pad.
  for (std::uint32_t pass = 0; pass < 2; ++pass) {
    for (std::uint32_t key = 1; key < 256; ++key) {
      const bool pad = key >= vk::numpad0 && key <= vk::divide;
      // The first pass skips the pad and the second takes only the pad, so * on the US layout
      // becomes Shift+8 and not the multiply key.
      if (pad != (pass == 1)) continue;
      const KeyCharacters& entry = table.keys[key];
      const auto code = static_cast<VirtualKey>(key);
      // A dead side is passed over, since pressing it types nothing yet. Within one key the plain
      // character is preferred to Shift, and Shift to AltGr.
      if (entry.normal == character && !entry.normal_dead) return {code, false, false};
      if (entry.shifted == character && !entry.shifted_dead) return {code, true, false};
      if (entry.altgr == character) return {code, false, true};
    }
  }
  return {};
}

}  // namespace velutrin::sim
