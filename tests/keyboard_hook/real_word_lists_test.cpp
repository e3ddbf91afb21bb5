// Whole sentences typed in the wrong layout through the real hook and
// engine, judged with the real generated word lists.
#include <gtest/gtest.h>

#include "autoswitch/builtin_word_lists.h"
#include "hook_engine_fixture.h"

namespace velutrin::keyboard_hook::testing {
namespace {

using sim::en_us_layout;
using sim::ru_ru_layout;

// One sentence, typed key by key: keys holds US key labels and text is what the window must show
// at the end. keys ends in a space, as a word is corrected once a delimiter has ended it. name
// becomes part of the gtest name, so it must be unique and made of letters, digits or underscores.
struct SentenceRow {
  std::string name;
  platform::Hkl layout;
  std::string keys;
  std::string text;
};

class RealSentences : public HookEngineTest, public ::testing::WithParamInterface<SentenceRow> {
 protected:
  RealSentences() { real.load(); }
  // Members are built in the order they are declared: the engine is given real and the hook is
  // given real_engine, so neither may move above what it takes. real.load() runs last, in the
  // constructor body.
  autoswitch::Dictionaries real{autoswitch::builtin_word_lists(), {}};
  autoswitch::AutoswitchEngine real_engine{autoswitch::EnginePorts{
      desktop.ports(), time, time, time, real, modifiers, log, {}, {}}};
  KeyboardHook real_hook{KeyboardHookPorts{desktop.ports(), time, time, real_engine, modifiers,
                                           HookNeighbours::all(neighbours)}};
};

TEST_P(RealSentences, EveryWordEndsInTheRightLayout) {
  // The fixture's hook (fixture lists) is ended; this one judges with the real lists.
  hook.request_end();
  desktop.settle();
  hook_thread.join();
  auto thread = real_hook.start(time);
  ASSERT_TRUE(thread.has_value());
  desktop.settle();

  const SentenceRow& row = GetParam();
  sim::SimWindow& editor = desktop.open_window({.layout = row.layout});
  for (char c : row.keys) {
    ASSERT_TRUE(desktop.type(std::string(1, c)));
    // This pause in virtual time lets a re-typing finish before the next word begins.
    if (c == ' ') desktop.advance(std::chrono::milliseconds(1500));
  }
  desktop.advance(std::chrono::milliseconds(3000));
  EXPECT_EQ(editor.text(), row.text);

  real_hook.request_end();
  desktop.settle();
  thread->join();
  // Puts the fixture back as the test found it, its own hook running and hook_thread holding that
  // hook's thread.
  auto fixture_thread = hook.start(time);
  ASSERT_TRUE(fixture_thread.has_value());
  hook_thread = std::move(*fixture_thread);
  desktop.settle();
}

INSTANTIATE_TEST_SUITE_P(
    Sentences, RealSentences,
    ::testing::Values(SentenceRow{"RussianInEnglishLayout", en_us_layout, "ghbdtn rfr ltkf ctujlyz ",
                                  "привет как дела сегодня "},
                      SentenceRow{"EnglishInRussianLayout", ru_ru_layout, "how are you today ",
                                  "how are you today "},
                      SentenceRow{"RightLayoutStays", en_us_layout, "the keyboard works ", "the keyboard works "}),
    [](const auto& test) { return test.param.name; });

}  // namespace
}  // namespace velutrin::keyboard_hook::testing
