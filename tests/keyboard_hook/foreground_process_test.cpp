// The terminal test needs the process of the foreground window, and opening
// another process can take long. The hook thread never asks for it: the
// worker learns it when the foreground changes, and a word finished before
// that is judged by the worker while the keys after it wait. These tests make
// the query slow (in virtual time) and check the text of each window, that
// no key is lost, doubled or reordered, and that no process query ran on the
// hook thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "hook_engine_fixture.h"

namespace velutrin::keyboard_hook::testing {
namespace {

namespace vk = platform::vk;
using std::chrono::milliseconds;

sim::SimWindowOptions slow_editor() {
  sim::SimWindowOptions options;
  options.image_query_delay = Millis(300);
  return options;
}

sim::SimWindowOptions slow_terminal() {
  sim::SimWindowOptions options;
  options.title = "Windows PowerShell";
  options.image_path = "C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe";
  options.image_query_delay = Millis(300);
  return options;
}

class ForegroundProcessTest : public HookEngineTest {
 protected:
  [[nodiscard]] bool hook_thread_asked_for_a_process() const {
    const std::vector<platform::ThreadId> askers = desktop.image_path_queries();
    return std::find(askers.begin(), askers.end(), hook.thread_id()) != askers.end();
  }
};

TEST_F(ForegroundProcessTest, WordFinishedBeforeTheProcessIsKnownIsStillSwitchedInOrder) {
  sim::SimWindow& editor = desktop.open_window(slow_editor());
  // Typed while the worker still waits for the editor's process.
  ASSERT_TRUE(type_into_new_window("ghbdtn rfr ltkf "));
  finish();
  EXPECT_EQ(editor.text(), "привет как дела ");
  EXPECT_FALSE(hook_thread_asked_for_a_process());
  EXPECT_FALSE(engine.replacement_active());
  EXPECT_EQ(engine.held_key_count(), 0U);
}

TEST_F(ForegroundProcessTest, WordFinishedBeforeTheProcessIsKnownIsLeftAloneInATerminal) {
  sim::SimWindow& terminal = desktop.open_window(slow_terminal());
  ASSERT_TRUE(desktop.type("ghbdtn cd ls\n"));
  finish();
  EXPECT_EQ(terminal.text(), "ghbdtn cd ls\n");
  EXPECT_TRUE(desktop.beeps().empty());
  EXPECT_FALSE(hook_thread_asked_for_a_process());
}

TEST_F(ForegroundProcessTest, TabAfterAWordWaitsForTheWorkerAndLandsAfterTheNewWord) {
  sim::SimWindow& editor = desktop.open_window(slow_editor());
  ASSERT_TRUE(desktop.type("ghbdtn\tvbh "));
  finish();
  EXPECT_EQ(editor.text(), "привет\tмир ");
  EXPECT_FALSE(hook_thread_asked_for_a_process());
}

// A typist who moves between an editor and a terminal, both slow to open,
// at random speed: each switch is followed at once by typing, so words end
// while the worker still waits for the new window's process.
struct Word {
  std::string keys;
  std::string meant;  // in the editor; the terminal keeps the keys as typed
};

const std::vector<Word>& words() {
  static const std::vector<Word> all{
      {"hello", "hello"},   {"world", "world"}, {"ghbdtn", "привет"}, {"rfr", "как"},
      {"ltkf", "дела"},     {"vbh", "мир"},     {"ckjdj", "слово"},   {"keyboard", "keyboard"},
  };
  return all;
}

struct Stroke {
  sim::SimWindow* switch_to{nullptr};  // focus this window first
  platform::VirtualKey key{0};
  Millis before{0};
  Millis held{0};
};

class SwitchingTypist : public ForegroundProcessTest, public ::testing::WithParamInterface<std::uint32_t> {};

TEST_P(SwitchingTypist, EachWindowGetsExactlyItsText) {
  sim::SimWindow& editor = desktop.open_window(slow_editor());
  sim::SimWindow& terminal = desktop.open_window(slow_terminal());
  desktop.focus(editor);

  std::mt19937 random(GetParam());
  std::uniform_int_distribution<std::size_t> pick(0, words().size() - 1);
  std::uniform_int_distribution<int> percent(0, 99);
  std::uniform_int_distribution<int> quick(0, 40);
  std::uniform_int_distribution<int> hold(0, 25);
  std::vector<Stroke> strokes;
  std::string editor_meant;
  std::string terminal_meant;
  Millis length{0};
  bool in_editor = true;
  for (int i = 0; i < 60; ++i) {
    sim::SimWindow* switch_to = nullptr;
    Millis before{quick(random)};
    if (percent(random) < 30) {
      // Only after the last re-typing has surely ended: a caret that moves
      // under a running re-typing is another matter.
      in_editor = !in_editor;
      switch_to = in_editor ? &editor : &terminal;
      before = Millis(1500);
    }
    const Word& word = words()[pick(random)];
    (in_editor ? editor_meant : terminal_meant) += (in_editor ? word.meant : word.keys) + " ";
    bool first = true;
    for (const char c : word.keys + " ") {
      const platform::VirtualKey key = c == ' ' ? vk::space : static_cast<platform::VirtualKey>(c - 'a' + 'A');
      Stroke stroke{first ? switch_to : nullptr, key, first ? before : Millis(quick(random)), Millis(hold(random))};
      length += stroke.before + stroke.held;
      strokes.push_back(stroke);
      first = false;
    }
  }

  auto typist = time.spawn({.name = "typist"}, [&] {
    for (const Stroke& stroke : strokes) {
      time.sleep_for(stroke.before);
      if (stroke.switch_to != nullptr) desktop.focus(*stroke.switch_to);
      desktop.press_async(stroke.key);
      time.sleep_for(stroke.held);
      desktop.release_async(stroke.key);
    }
  });
  ASSERT_TRUE(typist.has_value());
  desktop.advance(length + Millis(100));
  typist->join();
  finish();

  EXPECT_EQ(editor.text(), editor_meant) << "seed " << GetParam();
  EXPECT_EQ(terminal.text(), terminal_meant) << "seed " << GetParam();
  EXPECT_FALSE(hook_thread_asked_for_a_process());
  EXPECT_FALSE(engine.replacement_active());
}

INSTANTIATE_TEST_SUITE_P(Seeds, SwitchingTypist, ::testing::Values(11U, 12U, 13U, 14U, 15U, 16U));

}  // namespace
}  // namespace velutrin::keyboard_hook::testing
