// The texts that name a hotkey.
#include "input/hotkey_label.h"

#include <gtest/gtest.h>

namespace velutrin::input {
namespace {

TEST(HotkeyLabel, NamesModifiersThenTheKeyOrItsPosition) {
  const std::vector<std::pair<HotkeyParts, std::string>> table{
      {{}, ""},
      {{true, false, true, true, 44, 0}, "Ctrl+Shift+Win+Print Screen"},
      {{false, true, false, false, 0, 46}, "Alt+C (scan 0x2E)"},
      {{true, false, false, false, 162, 0}, "Ctrl"},
      {{false, false, false, false, 0, 0x39}, "scan 0x39"},
      {{false, false, false, false, 0, 0x0111}, "W (scan 0x11)"},
      {{false, true, false, false, 'Y', 0x15}, "Alt+Y"},
      {{true, true, true, false, 0, 0}, "Ctrl+Alt+Shift"},
      // A stored code out of the key range is named as it is, not as the
      // key its low 16 bits would give.
      {{true, false, false, false, 0x10041, 0}, "Ctrl+VK 0x10041"},
  };
  for (const auto& [parts, label] : table) EXPECT_EQ(format_hotkey_label(parts), label);
}

TEST(KeyName, EveryKindOfKey) {
  const std::vector<std::pair<std::uint32_t, std::string>> table{
      {8, "VK 0x08"}, {9, "VK 0x09"}, {20, "VK 0x14"}, {13, "Enter"}, {27, "Esc"},      {32, "Space"}, {33, "Page Up"}, {37, "Left"},  {44, "Print Screen"},
      {46, "Delete"}, {'7', "7"},      {'K', "K"},    {96, "Num 0"},   {105, "Num 9"}, {112, "F1"},
      {123, "F12"},  {124, "VK 0x7C"}, {186, "VK 0xBA"}, {5, "VK 0x05"},
  };
  for (const auto& [vk, name] : table) EXPECT_EQ(format_key_name(vk), name) << vk;
}

}  // namespace
}  // namespace velutrin::input
