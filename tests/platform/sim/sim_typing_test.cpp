#include <gtest/gtest.h>

#include "platform/sim/sim_desktop.h"

namespace velutrin::sim {
namespace {

namespace vk = platform::vk;
using std::chrono::milliseconds;

class SimTyping : public ::testing::Test {
 protected:
  VirtualTime time;
  SimDesktop desktop{time};
};

TEST_F(SimTyping, KeysTypedInARussianWindowGiveCyrillic) {
  SimWindow& editor = desktop.open_window({.layout = ru_ru_layout});
  ASSERT_TRUE(desktop.type("ghbdtn "));
  EXPECT_EQ(editor.text(), "привет ");
  EXPECT_EQ(editor.layout(), ru_ru_layout);
}

TEST_F(SimTyping, EditingKeysActOnTheCaretAndSelection) {
  SimWindow& editor = desktop.open_window();
  ASSERT_TRUE(desktop.type("hello world"));
  desktop.tap(vk::back);
  desktop.tap(vk::home);
  desktop.tap(vk::del);
  EXPECT_EQ(editor.text(), "ello worl");
  desktop.press(vk::lcontrol);
  desktop.tap(vk::key_a);
  desktop.tap('C');
  desktop.release(vk::lcontrol);
  desktop.tap(vk::end);
  desktop.press(vk::lcontrol);
  desktop.tap('V');
  desktop.tap(vk::back);
  desktop.release(vk::lcontrol);
  EXPECT_EQ(editor.text(), "ello worlello ");
  desktop.press(vk::lcontrol);
  desktop.tap('Z');
  desktop.release(vk::lcontrol);
  EXPECT_EQ(editor.text(), "ello worlello worl");
  ASSERT_TRUE(desktop.type("\nnext"));
  EXPECT_EQ(editor.text(), "ello worlello worl\nnext");
}

TEST_F(SimTyping, TerminalInterruptsOnCtrlCAndRunsLinesOnEnter) {
  SimWindow& terminal = desktop.open_window({.title = "cmd", .kind = AppKind::terminal});
  ASSERT_TRUE(desktop.type("dir\n"));
  desktop.press(vk::lcontrol);
  desktop.tap('C');
  desktop.release(vk::lcontrol);
  EXPECT_EQ(terminal.interrupts(), 1);
  EXPECT_EQ(terminal.submitted(), std::vector<std::string>{"dir"});
}

TEST_F(SimTyping, SingleLineFieldSubmitsOnEnterAndMovesFocusOnTab) {
  SimWindow& field = desktop.open_window({.kind = AppKind::single_line});
  ASSERT_TRUE(desktop.type("query\t\n"));
  EXPECT_EQ(field.text(), "query");
  EXPECT_EQ(field.focus_moves(), 1);
  EXPECT_EQ(field.submitted(), std::vector<std::string>{"query"});
}

TEST_F(SimTyping, AltTappedAloneOrWithALetterActivatesTheMenu) {
  SimWindow& editor = desktop.open_window();
  desktop.tap(vk::lmenu);
  EXPECT_EQ(editor.menu_activations(), 1);
  desktop.press(vk::lmenu);
  desktop.tap('F');
  desktop.release(vk::lmenu);
  EXPECT_EQ(editor.menu_activations(), 2);
  EXPECT_EQ(editor.text(), "");
}

TEST_F(SimTyping, DeadKeyComposesOrGivesBothCharacters) {
  SimWindow& editor = desktop.open_window({.layout = de_de_layout});
  desktop.tap(vk::oem_5);  // ^ (dead)
  ASSERT_TRUE(desktop.type("e"));
  desktop.tap(vk::oem_5);
  ASSERT_TRUE(desktop.type("x"));
  desktop.tap(vk::oem_5);
  ASSERT_TRUE(desktop.type(" "));
  EXPECT_EQ(editor.text(), "ê^x^");
}

TEST_F(SimTyping, TypeTextUsesTheKeysOfTheCurrentLayout) {
  SimWindow& editor = desktop.open_window({.layout = ru_ru_layout});
  EXPECT_FALSE(desktop.type_text("«нет»"));  // guillemets have no key
  EXPECT_EQ(editor.text(), "");
  ASSERT_TRUE(desktop.type_text("Съешь ещё, Ё!"));
  EXPECT_EQ(editor.text(), "Съешь ещё, Ё!");
}

TEST_F(SimTyping, TypingIntervalSpacesTheKeysInVirtualTime) {
  SimWindow& editor = desktop.open_window();
  desktop.set_typing_interval(milliseconds(50));
  ASSERT_TRUE(desktop.type("abc"));
  EXPECT_EQ(editor.text(), "abc");
  EXPECT_EQ(time.monotonic(), milliseconds(150));
  EXPECT_EQ(desktop.last_input_tick(), 100U);  // the last key went in before the last pause
}

TEST_F(SimTyping, AThousandWordsAreTypedQuickly) {
  SimWindow& editor = desktop.open_window({.layout = ru_ru_layout});
  std::string keys;
  for (int i = 0; i < 1000; ++i) keys += "ghbdtn ";
  ASSERT_TRUE(desktop.type(keys));
  EXPECT_EQ(editor.text().size(), std::string("привет ").size() * 1000);
}

}  // namespace
}  // namespace velutrin::sim
