// Which Alt key-ups in keys sent again get the program's Ctrl tap before
// them, so the window's menu stays closed, and which stay as typed.
#include "input/alt_menu_guard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input/own_input_markers.h"

namespace velutrin::input {
namespace {

namespace vk = platform::vk;
using platform::KeyEvent;

KeyEvent down(platform::VirtualKey key) { return {key, 0, 0, 0, REPLAY_INPUT_MARKER}; }
KeyEvent up(platform::VirtualKey key) { return {key, 0, platform::keyeventf::keyup, 0, REPLAY_INPUT_MARKER}; }
const KeyEvent kCtrlDown{vk::control, 0, 0, 0, OWN_INPUT_MARKER};
const KeyEvent kCtrlUp{vk::control, 0, platform::keyeventf::keyup, 0, OWN_INPUT_MARKER};

TEST(AltMenuGuard, ACtrlTapComesBeforeAnAltKeyUpOnlyAfterALetterUnderThatAlt) {
  struct Case {
    std::string name;
    std::vector<KeyEvent> keys;
    std::vector<KeyEvent> sent;
  };
  const std::vector<Case> cases{
      {"Alt+V after a space", {up(vk::space), down(vk::lmenu), down('V'), up('V'), up(vk::lmenu)},
       {up(vk::space), down(vk::lmenu), down('V'), up('V'), kCtrlDown, kCtrlUp, up(vk::lmenu)}},
      {"Alt pressed before these keys", {down('V'), up('V'), up(vk::lmenu)},
       {down('V'), up('V'), kCtrlDown, kCtrlUp, up(vk::lmenu)}},
      {"right Alt", {down(vk::rmenu), down('C'), up('C'), up(vk::rmenu)},
       {down(vk::rmenu), down('C'), up('C'), kCtrlDown, kCtrlUp, up(vk::rmenu)}},
      {"Alt tapped alone asks for the menu", {down(vk::lmenu), up(vk::lmenu)}, {down(vk::lmenu), up(vk::lmenu)}},
      {"a letter before Alt went down", {down('A'), up('A'), down(vk::lmenu), up(vk::lmenu)},
       {down('A'), up('A'), down(vk::lmenu), up(vk::lmenu)}},
      {"Alt+Tab: no letter", {down(vk::lmenu), down(vk::tab), up(vk::tab), up(vk::lmenu)},
       {down(vk::lmenu), down(vk::tab), up(vk::tab), up(vk::lmenu)}},
      {"two remaps under one Alt, then a tap",
       {down(vk::lmenu), down('V'), up('V'), down('V'), up('V'), up(vk::lmenu), down(vk::lmenu), up(vk::lmenu)},
       {down(vk::lmenu), down('V'), up('V'), down('V'), up('V'), kCtrlDown, kCtrlUp, up(vk::lmenu), down(vk::lmenu),
        up(vk::lmenu)}},
      {"no Alt at all", {down('A'), up('A')}, {down('A'), up('A')}},
  };
  for (const Case& c : cases) {
    const std::vector<KeyEvent> sent = with_alt_menu_kept_closed(c.keys);
    EXPECT_EQ(sent, c.sent) << c.name;
    // The user's keys among them, for a send the system took only part of.
    EXPECT_EQ(marked_from(sent, 0, REPLAY_INPUT_MARKER), c.keys.size()) << c.name;
  }
}

}  // namespace
}  // namespace velutrin::input
