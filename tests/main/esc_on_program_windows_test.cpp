// Esc on the program's windows, end to end as the program composes it: the
// real keyboard hook on the simulated session reads what the UI thread
// published of the history, the screenshot editor and the capture overlay,
// puts the one in front away and keeps the Esc from the application.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>

#include "fake_host/fake_host.h"
#include "main/owned_threads.h"
#include "main/program_windows_for_hook.h"
#include "main/typing_assistance.h"
#include "platform/sim/sim_desktop.h"
#include "tests/support/sim_program/sim_program_ports.h"
#include "temp_folder/temp_folder.h"

namespace velutrin::app {
namespace {

namespace vk = platform::vk;

class EscOnProgramWindowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* label : {"history", "screenshot_editor", "screenshot_overlay"}) {
      ASSERT_TRUE(host.create_window(platform::WindowSpec{.label = label}));
    }
    typing.use_program_windows(&windows);
    auto hook = typing.start_keyboard_hook();
    ASSERT_TRUE(hook) << hook.error();
    threads.keep(std::move(*hook));
    desktop.settle();
  }
  void TearDown() override {
    threads.stop_all();
    typing.use_program_windows(nullptr);
  }

  // Esc as the user presses it: true when the application never saw it.
  bool escape_taken() {
    const std::size_t before = desktop.swallowed_events();
    desktop.press(vk::escape);
    desktop.release(vk::escape);
    desktop.advance(Millis(50));
    return desktop.swallowed_events() - before == 1U;
  }
  [[nodiscard]] bool hidden(const std::string& label) {
    const auto calls = host.calls();
    return std::find(calls.begin(), calls.end(), "hide:" + label) != calls.end();
  }
  // The UI thread publishes a window that took the focus.
  void focus(const std::string& label, const sim::SimWindow& window) {
    host.handle = platform::NativeHandle{platform::NativeHandle::Kind::fake, window.hwnd()};
    windows.note_focus(label, true);
  }

  sim::VirtualTime time;
  sim::SimDesktop desktop{time};
  velutrin::testing::SimSession session{time, desktop};
  test_support::TempFolder folder;
  velutrin::testing::FakeHost host;
  std::atomic<int> editor_resets{0};
  std::atomic<int> capture_cancels{0};
  ProgramWindowsForHook windows{host, ProgramWindowActions{[this] { ++editor_resets; }, [this] { ++capture_cancels; }}};
  TypingAssistance typing{session, folder.path(), {}};
  // Declared last: stopped first, before the parts the threads reach.
  OwnedThreads threads;
};

TEST_F(EscOnProgramWindowsTest, EscPutsAwayTheProgramsWindowInFrontAndNothingElse) {
  sim::SimWindow& editor = desktop.open_window();
  EXPECT_FALSE(escape_taken()) << "no window of the program: Esc is the application's";

  sim::SimWindow& history = desktop.open_window({.title = "history", .own_process = true});
  focus("history", history);
  EXPECT_TRUE(escape_taken());
  EXPECT_TRUE(hidden("history"));

  sim::SimWindow& overlay = desktop.open_window({.title = "overlay", .own_process = true});
  focus("screenshot_overlay", overlay);
  EXPECT_TRUE(escape_taken());
  EXPECT_EQ(capture_cancels.load(), 1);

  sim::SimWindow& screenshot_editor = desktop.open_window({.title = "editor", .own_process = true});
  focus("screenshot_editor", screenshot_editor);
  EXPECT_TRUE(escape_taken());
  EXPECT_EQ(editor_resets.load(), 1);

  // The program's windows are behind the user's application now.
  windows.note_focus("screenshot_editor", false);
  desktop.focus(editor);
  EXPECT_FALSE(escape_taken());
  EXPECT_EQ(capture_cancels.load(), 1);
  EXPECT_EQ(editor_resets.load(), 1);
}

}  // namespace
}  // namespace velutrin::app
