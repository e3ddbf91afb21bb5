// The caret leaves a word after it was judged and before the re-typing
// erases it (the re-typing waits 40 ms first): the application moves it to
// another control, which the focus watch notices only at its next look.
// Backspaces sent then would eat the text before the caret's new place; the
// word is left as typed and the key that ended it still reaches the
// application. A click the user makes then waits with the keys typed during
// the re-typing: it reaches the window after the new word, so the caret
// has not left it when the word is erased.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "autoswitch/layout_conversion.h"
#include "hook_threads_fixture.h"

namespace velutrin::keyboard_hook::testing {
namespace {

namespace vk = platform::vk;
using std::chrono::milliseconds;

using CaretMoveTest = HookThreadsTest;

// What comes between the word's delimiter and the erase.
struct MoveCase {
  const char* name;
  std::function<void(sim::SimDesktop&, sim::SimWindow&)> move;
  const char* first_control;   // the text the word was typed in
  const char* second_control;  // the text of the control the caret went to
  std::size_t first_caret;     // where the caret is in the first control
};

TEST_F(CaretMoveTest, MoveBetweenTheDecisionAndTheEraseDamagesNothing) {
  const MoveCase cases[] = {
      // A click in the same control lands after the new word.
      {"click", [](sim::SimDesktop& d, sim::SimWindow&) { d.click(vk::lbutton); }, "привет ", "notes", 7},
      // The application moves the caret to another field: nothing but the
      // focus itself tells.
      {"focus moved", [](sim::SimDesktop&, sim::SimWindow& w) { w.focus_control(1); }, "ghbdtn", "notes ", 6},
      // A click into the other field moves the caret there only once the
      // word is re-typed where it was typed.
      {"click into another field",
       [](sim::SimDesktop& d, sim::SimWindow& w) {
         w.put_pointer_over(1);
         d.click(vk::lbutton);
       },
       "привет ", "notes", 7},
      // A caret key is held back with the other keys typed during the
      // re-typing: it reaches the application after the new word.
      {"arrow key", [](sim::SimDesktop& d, sim::SimWindow&) { d.tap(vk::left); }, "привет ", "notes", 6},
  };
  for (const MoveCase& c : cases) {
    SCOPED_TRACE(c.name);
    sim::SimWindow& form = desktop.open_window({.title = "Form"});
    form.focus_control(1);
    form.set_text("notes");
    form.focus_control(0);
    desktop.advance(milliseconds(100));
    ASSERT_TRUE(type_into_new_window("ghbdtn "));  // judged at the space's key-down
    c.move(desktop, form);
    finish();
    EXPECT_EQ(form.control_text(0), c.first_control);
    EXPECT_EQ(form.control_text(1), c.second_control);
    form.put_pointer_over(0);
    form.focus_control(0);
    EXPECT_EQ(form.caret(), c.first_caret);
    desktop.close_window(form);
    desktop.advance(milliseconds(100));
  }
}

// After a word left as typed, the double-Shift revert has nothing to undo:
// the commit's record of a replacement was dropped with it.
TEST_F(CaretMoveTest, WordLeftAsTypedIsNotRecordedAsReplaced) {
  sim::SimWindow& editor = desktop.open_window();
  ASSERT_TRUE(desktop.type("ghbdtn "));
  editor.focus_control(1);
  finish();
  EXPECT_EQ(editor.control_text(0), "ghbdtn");
  EXPECT_EQ(engine.last_commit().record, autoswitch::CommitRecord{});
  EXPECT_FALSE(engine.replacement_active());
}

// A typist at random speed, re-typings overlapping the next words, who now
// and then clicks into the next field just after ending a word, before its
// re-typing erases. Such a word follows a pause, so that no earlier
// re-typing is still at work when the click comes: the click then always
// reaches the hook before the erase, and waits for it. The fields read in
// order must hold every key typed, each word corrected or as typed, none
// cut or doubled.
struct Stroke {
  platform::VirtualKey key;
  Millis before_down;
  Millis held;
  std::optional<Millis> click_after;  // after the key-up: a click into the next field
};

struct Word {
  const char* keys;
  const char* meant;
};

const std::vector<Word>& words() {
  static const std::vector<Word> all{
      {"hello", "hello"}, {"keyboard", "keyboard"}, {"ghbdtn", "привет"}, {"rfr", "как"},
      {"ltkf", "дела"},   {"ghbvth", "пример"},     {"vbh", "мир"},       {"world", "world"},
  };
  return all;
}

class RandomClicks : public CaretMoveTest, public ::testing::WithParamInterface<std::uint32_t> {};

TEST_P(RandomClicks, NoTextIsDamaged) {
  std::mt19937 random(GetParam());
  std::uniform_int_distribution<std::size_t> pick(0, words().size() - 1);
  std::uniform_int_distribution<int> percent(0, 99);
  std::uniform_int_distribution<int> quick(0, 45);
  std::uniform_int_distribution<int> hold(0, 25);

  std::vector<Stroke> strokes;
  std::vector<const Word*> typed;
  Millis length{0};
  int clicks = 0;
  for (int i = 0; i < 60; ++i) {
    const Word& word = words()[pick(random)];
    typed.push_back(&word);
    const bool click = clicks < sim::SimWindow::kMaxControls - 1 && percent(random) < 25;
    clicks += click ? 1 : 0;
    const std::string keys = std::string(word.keys) + ' ';
    for (std::size_t k = 0; k < keys.size(); ++k) {
      const char c = keys[k];
      const int roll = percent(random);
      Stroke stroke{c == ' ' ? vk::space : static_cast<platform::VirtualKey>(c - 'a' + 'A'),
                    Millis(roll < 90 ? quick(random) : 600), Millis(hold(random)), std::nullopt};
      if (click && k == 0) stroke.before_down = Millis(2000);
      // The re-typing erases 40 ms after the space's key-down.
      if (click && c == ' ') {
        stroke.click_after = Millis(std::uniform_int_distribution<int>(0, 35 - static_cast<int>(stroke.held.count()))(random));
      }
      strokes.push_back(stroke);
      length += stroke.before_down + stroke.held + stroke.click_after.value_or(Millis(0));
    }
  }

  sim::SimWindow& form = desktop.open_window({.title = "Form"});
  auto typist = time.spawn({.name = "typist"}, [&] {
    int field = 0;
    for (const Stroke& stroke : strokes) {
      time.sleep_for(stroke.before_down);
      desktop.press_async(stroke.key);
      time.sleep_for(stroke.held);
      desktop.release_async(stroke.key);
      if (stroke.click_after) {
        time.sleep_for(*stroke.click_after);
        form.put_pointer_over(++field);
        desktop.press_button_async(vk::lbutton);
        desktop.release_button_async(vk::lbutton);
      }
    }
  });
  ASSERT_TRUE(typist.has_value());
  desktop.advance(length + Millis(100));
  typist->join();
  finish();

  std::string all;
  for (int field = 0; field <= clicks; ++field) all += form.control_text(field);
  // Word by word: the meant word, or the keys as the other layout gives them.
  std::size_t at = 0;
  for (const Word* word : typed) {
    SCOPED_TRACE(std::string("seed ") + std::to_string(GetParam()) + ", word " + word->keys + " in \"" + all + "\"");
    const std::string meant = std::string(word->meant) + ' ';
    const std::string other = autoswitch::convert_word_layout(std::string_view(word->meant)) + ' ';
    if (all.compare(at, meant.size(), meant) == 0) {
      at += meant.size();
    } else {
      ASSERT_EQ(all.substr(at, other.size()), other);
      at += other.size();
    }
  }
  EXPECT_EQ(at, all.size());
  EXPECT_FALSE(engine.replacement_active());
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomClicks, ::testing::Values(1U, 2U, 3U, 4U, 5U, 6U));

}  // namespace
}  // namespace velutrin::keyboard_hook::testing
