// Which Alt key-ups in keys sent again get the program's tap of the mask key
// before them, so the window's menu stays closed, and which stay as typed,
// within one call and from one call to the next.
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
const KeyEvent kMaskDown{MENU_MASK_KEY, 0, 0, 0, OWN_INPUT_MARKER};
const KeyEvent kMaskUp{MENU_MASK_KEY, 0, platform::keyeventf::keyup, 0, OWN_INPUT_MARKER};

TEST(AltMenuGuard, AMaskTapComesBeforeAnAltKeyUpOnlyAfterALetterUnderThatAlt) {
  struct Case {
    std::string name;
    std::vector<KeyEvent> keys;
    std::vector<KeyEvent> sent;
  };
  const std::vector<Case> cases{
      {"Alt+V after a space", {up(vk::space), down(vk::lmenu), down('V'), up('V'), up(vk::lmenu)},
       {up(vk::space), down(vk::lmenu), down('V'), up('V'), kMaskDown, kMaskUp, up(vk::lmenu)}},
      {"Alt pressed before these keys", {down('V'), up('V'), up(vk::lmenu)},
       {down('V'), up('V'), kMaskDown, kMaskUp, up(vk::lmenu)}},
      {"right Alt", {down(vk::rmenu), down('C'), up('C'), up(vk::rmenu)},
       {down(vk::rmenu), down('C'), up('C'), kMaskDown, kMaskUp, up(vk::rmenu)}},
      {"Alt tapped alone asks for the menu", {down(vk::lmenu), up(vk::lmenu)}, {down(vk::lmenu), up(vk::lmenu)}},
      {"a letter before Alt went down", {down('A'), up('A'), down(vk::lmenu), up(vk::lmenu)},
       {down('A'), up('A'), down(vk::lmenu), up(vk::lmenu)}},
      {"Alt+Tab: no letter", {down(vk::lmenu), down(vk::tab), up(vk::tab), up(vk::lmenu)},
       {down(vk::lmenu), down(vk::tab), up(vk::tab), up(vk::lmenu)}},
      {"two remaps under one Alt, then a tap",
       {down(vk::lmenu), down('V'), up('V'), down('V'), up('V'), up(vk::lmenu), down(vk::lmenu), up(vk::lmenu)},
       {down(vk::lmenu), down('V'), up('V'), down('V'), up('V'), kMaskDown, kMaskUp, up(vk::lmenu), down(vk::lmenu),
        up(vk::lmenu)}},
      {"no Alt at all", {down('A'), up('A')}, {down('A'), up('A')}},
  };
  for (const Case& c : cases) {
    AltMenuGuard guard;
    const std::vector<KeyEvent> sent = guard.keep_closed(c.keys);
    EXPECT_EQ(sent, c.sent) << c.name;
    // The user's keys among them, for a send the system took only part of.
    EXPECT_EQ(marked_from(sent, 0, REPLAY_INPUT_MARKER), c.keys.size()) << c.name;
  }
}

// On a busy PC the keys sent again go out in more than one call: an Alt
// key-up that reached the hook late goes out after the letter under it went
// out in an earlier call. The mask key is no modifier: a Ctrl the user holds
// stays down.
TEST(AltMenuGuard, AnAltKeyUpInALaterCallThanItsLetterIsMaskedToo) {
  struct Case {
    std::string name;
    std::vector<std::vector<KeyEvent>> calls;
    std::vector<KeyEvent> last_sent;
  };
  const std::vector<Case> cases{
      {"Alt+V, then Alt's key-up alone",
       {{up(vk::space), down(vk::lmenu), down('V'), up('V')}, {up(vk::lmenu)}},
       {kMaskDown, kMaskUp, up(vk::lmenu)}},
      {"Alt pressed alone, its key-up later: a tap", {{down(vk::lmenu)}, {up(vk::lmenu)}}, {up(vk::lmenu)}},
      {"the letter's Alt already let go of", {{down(vk::lmenu), down('V'), up('V'), up(vk::lmenu)}, {down(vk::lmenu), up(vk::lmenu)}},
       {down(vk::lmenu), up(vk::lmenu)}},
      {"Ctrl+Alt+T, Ctrl kept", {{down(vk::lcontrol), down(vk::lmenu), down('T')}, {up('T'), up(vk::lmenu)}},
       {up('T'), kMaskDown, kMaskUp, up(vk::lmenu)}},
  };
  for (const Case& c : cases) {
    AltMenuGuard guard;
    std::vector<KeyEvent> sent;
    for (const std::vector<KeyEvent>& call : c.calls) sent = guard.keep_closed(call);
    EXPECT_EQ(sent, c.last_sent) << c.name;
    for (const KeyEvent& key : sent) EXPECT_FALSE(key.extra_info == OWN_INPUT_MARKER && key.vk == vk::control) << c.name;
  }
}

}  // namespace
}  // namespace velutrin::input
