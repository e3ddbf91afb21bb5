// A typist at random speed, in virtual time, through the real hook and
// engine: many words typed in the wrong layout are re-typed while the typist
// goes on, so keys keep arriving while a re-typing runs, ends and replays
// what it held back. Whatever the timing, the window must end with exactly
// the words the typist meant: no key lost, doubled or out of order.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "hook_engine_fixture.h"

namespace velutrin::keyboard_hook::testing {
namespace {

namespace vk = platform::vk;

struct Word {
  std::string keys;    // the US key labels typed
  std::string meant;   // the word the typist meant, in whichever layout
};

// The keys of each word give a dictionary word in one layout only, so the
// engine corrects it whatever layout is active when it is typed.
const std::vector<Word>& words() {
  static const std::vector<Word> all{
      {"hello", "hello"},     {"keyboard", "keyboard"}, {"world", "world"},   {"testing", "testing"},
      {"example", "example"}, {"ghbdtn", "привет"},     {"rfr", "как"},       {"ltkf", "дела"},
      {"ghbvth", "пример"},   {"ckjdj", "слово"},       {"vbh", "мир"},       {"ntcnbhjdfybt", "тестирование"},
  };
  return all;
}

platform::VirtualKey key_of(char c) {
  if (c == ' ') return vk::space;
  if (c == '\n') return vk::enter;
  return static_cast<platform::VirtualKey>(c - 'a' + 'A');
}

struct Stroke {
  platform::VirtualKey key;
  Millis before_down;
  Millis held;
};

struct Script {
  std::vector<Stroke> strokes;
  std::string meant;
  Millis length{0};
};

// Bursts with no pause at all, ordinary typing, and now and then a pause long
// enough for a re-typing to end with no key in flight.
Script make_script(std::uint32_t seed, int word_count) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<std::size_t> pick(0, words().size() - 1);
  std::uniform_int_distribution<int> percent(0, 99);
  std::uniform_int_distribution<int> quick(0, 45);
  std::uniform_int_distribution<int> pause(250, 1400);
  std::uniform_int_distribution<int> hold(0, 25);
  Script script;
  for (int i = 0; i < word_count; ++i) {
    const Word& word = words()[pick(random)];
    const char delimiter = percent(random) < 12 ? '\n' : ' ';
    script.meant += word.meant;
    script.meant += delimiter;
    for (const char c : word.keys + delimiter) {
      const int roll = percent(random);
      const Millis before{roll < 15 ? 0 : roll < 95 ? quick(random) : pause(random)};
      const Millis held{hold(random)};
      script.strokes.push_back({key_of(c), before, held});
      script.length += before + held;
    }
  }
  return script;
}

class RandomTyping : public HookEngineTest, public ::testing::WithParamInterface<std::tuple<std::uint32_t, Timing>> {};

TEST_P(RandomTyping, TextIsExactlyWhatWasMeant) {
  sim::SimWindow& editor = desktop.open_window();
  const std::uint32_t seed = seed_for_run(std::get<0>(GetParam()));
  if (std::get<1>(GetParam()) == Timing::windows) desktop.set_timing(windows_timing(seed));
  const Script script = make_script(seed, 120);

  auto typist = time.spawn({.name = "typist"}, [&] {
    for (const Stroke& stroke : script.strokes) {
      time.sleep_exactly(stroke.before_down);
      desktop.press_async(stroke.key);
      time.sleep_exactly(stroke.held);
      desktop.release_async(stroke.key);
    }
  });
  ASSERT_TRUE(typist.has_value());
  desktop.advance(script.length + Millis(100));
  typist->join();
  finish();
  advance_while([this] { return engine.replacement_active(); });

  EXPECT_EQ(editor.text(), script.meant) << "seed " << seed;
  EXPECT_FALSE(engine.replacement_active());
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomTyping,
                         ::testing::Combine(::testing::Values(1U, 2U, 3U, 4U, 5U, 6U, 7U, 8U),
                                            ::testing::Values(Timing::exact, Timing::windows)),
                         [](const auto& case_info) {
                           return std::to_string(std::get<0>(case_info.param)) +
                                  (std::get<1>(case_info.param) == Timing::windows ? "_WindowsTiming" : "");
                         });

}  // namespace
}  // namespace velutrin::keyboard_hook::testing
