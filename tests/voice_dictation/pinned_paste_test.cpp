// Live phrases go to the window the dictation started in, on the simulated
// session: raised again when the user moved away, never typed into another
// window when it is gone or cannot come back.
#include "voice_dictation/pinned_paste.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sim/sim_desktop.h"
#include "platform/sim/virtual_time.h"

namespace velutrin::voice_dictation {
namespace {

enum class Meanwhile { nothing, user_moved_away, target_closed, raise_refused, target_closed_nothing_in_front };

struct Case {
  const char* name;
  Meanwhile meanwhile;
  bool pinned;  // false: no window was in front when the dictation started
  bool typed;
  bool into_target;  // where the text went, when typed
};

TEST(PinnedPaste, TextGoesOnlyToTheWindowThatWasInFrontAtTheStart) {
  const std::vector<Case> cases{
      {"target still in front", Meanwhile::nothing, true, true, true},
      {"user clicked into another window", Meanwhile::user_moved_away, true, true, true},
      {"target closed, another window in front", Meanwhile::target_closed, true, false, false},
      {"the system refuses to raise the target", Meanwhile::raise_refused, true, false, false},
      {"target closed, nothing in front", Meanwhile::target_closed_nothing_in_front, true, false, false},
      {"nothing was in front at the start", Meanwhile::user_moved_away, false, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sim::VirtualTime time;
    sim::SimDesktop desktop{time};
    sim::SimWindow& target = desktop.open_window();
    sim::SimWindow& chat = desktop.open_window({.title = "Chat"});
    desktop.focus(target);
    std::vector<platform::Hwnd> typed_into;
    PinnedPaste paste(desktop, [&](std::string_view) { typed_into.push_back(desktop.foreground_window()); });
    if (!c.pinned) desktop.clear_foreground();
    const platform::Hwnd pinned = paste.foreground_target();

    switch (c.meanwhile) {
      case Meanwhile::nothing: break;
      case Meanwhile::user_moved_away: desktop.focus(chat); break;
      case Meanwhile::target_closed:
        desktop.close_window(target);
        desktop.focus(chat);
        break;
      case Meanwhile::raise_refused:
        desktop.focus(chat);
        desktop.set_foreground_refused(true);
        break;
      case Meanwhile::target_closed_nothing_in_front:
        desktop.close_window(target);
        desktop.clear_foreground();
        break;
    }
    const platform::Hwnd chat_hwnd = chat.hwnd();
    const platform::Hwnd target_hwnd = c.pinned ? pinned : 0;

    EXPECT_EQ(paste.paste_into(pinned, "words"), c.typed);
    if (!c.typed) {
      EXPECT_TRUE(typed_into.empty());
      continue;
    }
    ASSERT_EQ(typed_into.size(), 1U);
    EXPECT_EQ(typed_into[0], c.into_target ? target_hwnd : chat_hwnd);
  }
}

}  // namespace
}  // namespace velutrin::voice_dictation
