// Every character key of the US and Russian layouts, typed with and without
// Shift and Caps Lock into an editor, gives exactly what Windows types.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sim/sim_desktop.h"

namespace velutrin::sim {
namespace {

namespace vk = platform::vk;

// The keys of the main block, row by row, from the grave accent to the slash.
const std::vector<platform::VirtualKey>& main_block() {
  static const std::vector<platform::VirtualKey> keys = {
      vk::oem_3, '1', '2', '3', '4', '5', '6', '7', '8', '9', '0', vk::oem_minus, vk::oem_plus,
      'Q', 'W', 'E', 'R', 'T', 'Y', 'U', 'I', 'O', 'P', vk::oem_4, vk::oem_6, vk::oem_5,
      'A', 'S', 'D', 'F', 'G', 'H', 'J', 'K', 'L', vk::oem_1, vk::oem_7,
      'Z', 'X', 'C', 'V', 'B', 'N', 'M', vk::oem_comma, vk::oem_period, vk::oem_2,
  };
  return keys;
}

struct LayoutRow {
  std::string name;
  platform::Hkl layout;
  bool shift;
  bool caps;
  std::string expected;
};

std::vector<LayoutRow> rows() {
  return {
      {"us", en_us_layout, false, false, "`1234567890-=qwertyuiop[]\\asdfghjkl;'zxcvbnm,./"},
      {"us_shift", en_us_layout, true, false, "~!@#$%^&*()_+QWERTYUIOP{}|ASDFGHJKL:\"ZXCVBNM<>?"},
      {"us_caps", en_us_layout, false, true, "`1234567890-=QWERTYUIOP[]\\ASDFGHJKL;'ZXCVBNM,./"},
      {"us_caps_shift", en_us_layout, true, true, "~!@#$%^&*()_+qwertyuiop{}|asdfghjkl:\"zxcvbnm<>?"},
      {"ru", ru_ru_layout, false, false, "ё1234567890-=йцукенгшщзхъ\\фывапролджэячсмитьбю."},
      {"ru_shift", ru_ru_layout, true, false, "Ё!\"№;%:?*()_+ЙЦУКЕНГШЩЗХЪ/ФЫВАПРОЛДЖЭЯЧСМИТЬБЮ,"},
      {"ru_caps", ru_ru_layout, false, true, "Ё1234567890-=ЙЦУКЕНГШЩЗХЪ\\ФЫВАПРОЛДЖЭЯЧСМИТЬБЮ."},
      {"ru_caps_shift", ru_ru_layout, true, true, "ё!\"№;%:?*()_+йцукенгшщзхъ/фывапролджэячсмитьбю,"},
  };
}

class LayoutTable : public ::testing::TestWithParam<LayoutRow> {};

TEST_P(LayoutTable, EveryKeyTypesTheCharacterOfTheRealLayout) {
  const LayoutRow& row = GetParam();
  VirtualTime time;
  SimDesktop desktop(time);
  SimWindow& editor = desktop.open_window({.layout = row.layout});
  if (row.caps) desktop.tap(vk::capital);
  if (row.shift) desktop.press(vk::lshift);
  for (const platform::VirtualKey key : main_block()) desktop.tap(key);
  if (row.shift) desktop.release(vk::lshift);
  desktop.tap(vk::space);
  EXPECT_EQ(editor.text(), row.expected + " ");
  EXPECT_EQ(desktop.is_toggled(vk::capital), row.caps);
}

INSTANTIATE_TEST_SUITE_P(UsAndRussian, LayoutTable, ::testing::ValuesIn(rows()),
                         [](const auto& param_info) { return param_info.param.name; });

TEST(LayoutTranslation, MapVirtualKeyAnswersAsWindowsDoes) {
  VirtualTime time;
  SimDesktop desktop(time);
  namespace mapvk = platform::mapvk;
  // Letter keys answer with their own capital code on every layout.
  EXPECT_EQ(desktop.map_virtual_key_ex('F', mapvk::vk_to_char, ru_ru_layout), static_cast<std::uint32_t>('F'));
  EXPECT_EQ(desktop.map_virtual_key_ex(vk::oem_1, mapvk::vk_to_char, ru_ru_layout), static_cast<std::uint32_t>(u'ж'));
  EXPECT_EQ(desktop.map_virtual_key_ex(vk::oem_2, mapvk::vk_to_char, ru_ru_layout), static_cast<std::uint32_t>('.'));
  // A dead key has bit 31 set.
  EXPECT_EQ(desktop.map_virtual_key_ex(vk::oem_5, mapvk::vk_to_char, de_de_layout), 0x8000'0000U | u'^');
  EXPECT_EQ(desktop.map_virtual_key_ex(vk::back, mapvk::vk_to_vsc, en_us_layout), 0x0EU);
  EXPECT_EQ(desktop.map_virtual_key_ex(0x36, mapvk::vsc_to_vk_ex, en_us_layout), vk::rshift);
  EXPECT_EQ(desktop.map_virtual_key_ex(0xE038, mapvk::vsc_to_vk_ex, en_us_layout), vk::rmenu);
  EXPECT_EQ(desktop.map_virtual_key_ex('Z', mapvk::vk_to_vsc, de_de_layout), 0x15U);
  EXPECT_EQ(desktop.map_virtual_key_ex(vk::left, mapvk::vk_to_vsc_ex, en_us_layout), 0xE04BU);
}

TEST(LayoutTranslation, ToUnicodeExHandlesCtrlDeadKeysAndTheNoStateFlag) {
  VirtualTime time;
  SimDesktop desktop(time);
  platform::KeyboardState state{};
  std::u16string out;
  state[vk::control] = 0x80;
  EXPECT_EQ(desktop.to_unicode_ex('C', 0x2E, state, out, 0, ru_ru_layout), 1);
  EXPECT_EQ(out, u"\x03");
  state[vk::control] = 0;
  EXPECT_EQ(desktop.to_unicode_ex(vk::oem_6, 0x0D, state, out, 0, de_de_layout), -1);
  EXPECT_EQ(out, u"´");
  // With flag 4 the pending dead key is looked at but kept.
  EXPECT_EQ(desktop.to_unicode_ex('E', 0x12, state, out, 4, de_de_layout), 1);
  EXPECT_EQ(out, u"é");
  EXPECT_EQ(desktop.to_unicode_ex('E', 0x12, state, out, 0, de_de_layout), 1);
  EXPECT_EQ(out, u"é");
  EXPECT_EQ(desktop.to_unicode_ex('E', 0x12, state, out, 0, de_de_layout), 1);
  EXPECT_EQ(out, u"e");
  // A key-up (bit 15 of the scan code) types nothing.
  EXPECT_EQ(desktop.to_unicode_ex('E', 0x8012, state, out, 0, en_us_layout), 0);
  // AltGr on the German layout.
  state[vk::control] = state[vk::menu] = 0x80;
  EXPECT_EQ(desktop.to_unicode_ex('Q', 0x10, state, out, 0, de_de_layout), 1);
  EXPECT_EQ(out, u"@");
}

}  // namespace
}  // namespace velutrin::sim
