// The key-to-character tables of the keyboard layouts the simulated session
// knows, with the translation rules of ToUnicodeEx and MapVirtualKeyExW:
// US English, Russian, and German (a third layout, with dead keys).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/input_types.h"

namespace velutrin::sim {

inline constexpr platform::Hkl en_us_layout = 0x04090409;
inline constexpr platform::Hkl ru_ru_layout = 0x04190419;
inline constexpr platform::Hkl de_de_layout = 0x04070407;

// What one key types.
struct KeyCharacters {
  char16_t normal{0};
  char16_t shifted{0};
  char16_t altgr{0};        // Ctrl+Alt
  bool caps_lock{false};    // Caps Lock acts like Shift on this key
  bool normal_dead{false};  // the unshifted character is a dead key
  bool shifted_dead{false};
};

struct DeadKeyComposition {
  char16_t dead{0};
  char16_t base{0};
  char16_t result{0};
};

struct LayoutTable {
  platform::Hkl hkl{0};
  std::string_view layout_id;  // "00000409"
  std::string_view name;
  std::array<KeyCharacters, 256> keys{};
  std::array<std::uint16_t, 256> scan_of_vk{};  // without the 0xE0 prefix
  std::array<bool, 256> extended_vk{};          // keys that send the 0xE0 prefix
  std::vector<DeadKeyComposition> compositions;
};

// The table of a layout handle, or null for a layout the session lacks.
[[nodiscard]] const LayoutTable* find_layout_table(platform::Hkl layout);
// The table of a layout identifier such as "00000419", or null.
[[nodiscard]] const LayoutTable* find_layout_table(std::string_view layout_id);

// ToUnicodeEx under `table`. `dead_key` is the thread's pending dead key
// (0 for none); it is read and, unless `keep_state`, updated.
int translate_key(const LayoutTable& table, platform::VirtualKey vk, std::uint32_t scan_code,
                  const platform::KeyboardState& state, std::u16string& out, char16_t& dead_key, bool keep_state);

// MapVirtualKeyExW under `table`.
[[nodiscard]] std::uint32_t map_virtual_key(const LayoutTable& table, std::uint32_t code, std::uint32_t map_type);

struct KeyStroke {
  platform::VirtualKey vk{0};
  bool shift{false};
  bool altgr{false};
};

// A key (with Shift or AltGr) that types `character` under `table` without
// dead keys; vk 0 when none does. Control characters map to their keys
// (Enter for CR and LF, Tab, Backspace, Esc).
[[nodiscard]] KeyStroke key_for_character(const LayoutTable& table, char16_t character);

}  // namespace velutrin::sim
