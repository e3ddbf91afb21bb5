// The engine's per-key processing, fed key events directly, on the
// simulated session's ports and virtual time.
#include "autoswitch/autoswitch_engine.h"

#include <gtest/gtest.h>

#include <atomic>

#include "fixture_dictionaries.h"
#include "input/key_injector.h"
#include "input/own_input_markers.h"
#include "platform/sim/sim_desktop.h"

namespace velutrin::autoswitch {
namespace {

namespace vk = platform::vk;
namespace wm = platform::wm;
using std::chrono::milliseconds;

class EngineKeysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    desktop.open_window();
    dictionaries.load();
  }
  void TearDown() override { time.advance(milliseconds(3000)); }

  bool down(platform::VirtualKey key, std::uint32_t flags = 0, std::uint64_t extra = 0) {
    return engine.process_key_event(key, 0, wm::keydown, flags, extra, false);
  }
  bool up(platform::VirtualKey key) { return engine.process_key_event(key, 0, wm::keyup, 0, 0, false); }
  void shift_tap() {
    (void)down(vk::lshift);
    (void)up(vk::lshift);
  }

  sim::VirtualTime time;
  sim::SimDesktop desktop{time};
  input::KeyInjector injector{desktop, desktop, time, time};
  InjectorModifierRelease modifiers{injector};
  Dictionaries dictionaries{testing::fixture_word_lists(), {}};
  SilentEngineLog log;
  std::atomic<int> double_shifts{0};
  AutoswitchEngine engine{EnginePorts{desktop.ports(), time, time, time, dictionaries, modifiers, log, {}, [this] {
                                        double_shifts.fetch_add(1);
                                        engine.finish_double_shift_action();
                                      }}};
};

TEST_F(EngineKeysTest, TwoShiftTapsWithin650MillisecondsAreADoubleShift) {
  shift_tap();
  time.advance(milliseconds(650));
  shift_tap();
  time.run_until_idle();
  EXPECT_EQ(double_shifts.load(), 1);
  // A third tap right after the double tap starts nothing.
  time.advance(milliseconds(100));
  shift_tap();
  time.run_until_idle();
  EXPECT_EQ(double_shifts.load(), 1);
}

TEST_F(EngineKeysTest, TapsFurtherApartAreNoDoubleShift) {
  shift_tap();
  time.advance(milliseconds(651));
  shift_tap();
  time.run_until_idle();
  EXPECT_EQ(double_shifts.load(), 0);
}

TEST_F(EngineKeysTest, ShiftHeldForALetterIsNoTap) {
  desktop.press(vk::lshift);
  (void)down(vk::lshift);
  (void)down('A');
  (void)up('A');
  (void)up(vk::lshift);
  desktop.release(vk::lshift);
  shift_tap();
  time.run_until_idle();
  EXPECT_EQ(double_shifts.load(), 0);
}

TEST_F(EngineKeysTest, LongWordKeepsItsLast32Characters) {
  for (int i = 0; i < 40; ++i) (void)down(static_cast<platform::VirtualKey>('A' + (i % 26)));
  const std::string word = engine.current_word();
  EXPECT_EQ(word.size(), 32U);
  EXPECT_EQ(word.substr(0, 3), "ijk");
}

TEST_F(EngineKeysTest, HyphenContinuesAWordButNeverStartsOne) {
  (void)down(vk::oem_minus);
  EXPECT_EQ(engine.current_word(), "");
  (void)down('A');
  (void)down(vk::oem_minus);
  (void)down('B');
  EXPECT_EQ(engine.current_word(), "a-b");
  (void)down(vk::oem_period);  // a layout map turns it into a letter
  EXPECT_EQ(engine.current_word(), "a-b.");
}

TEST_F(EngineKeysTest, OwnMarkerCountsOnlyOnInjectedEvents) {
  const std::uint64_t marker = input::AUTOSWITCH_INPUT_MARKER;
  (void)down('A', platform::llkhf::injected, marker);
  EXPECT_EQ(engine.current_word(), "");
  (void)down('A', 0, marker);
  EXPECT_EQ(engine.current_word(), "a");
}

TEST_F(EngineKeysTest, QueueHoldsAtMost512KeyDownsButKeepsKeyUps) {
  for (int i = 0; i < 513; ++i) engine.queue_deferred_key_event('A', 0x1E, wm::keydown, 0);
  EXPECT_EQ(engine.deferred_key_count(), 512U);
  engine.queue_deferred_key_event('A', 0x1E, wm::keyup, 0);
  EXPECT_EQ(engine.deferred_key_count(), 513U);
  engine.queue_deferred_key_event('A', 0x1E, wm::char_message, 0);
  EXPECT_EQ(engine.deferred_key_count(), 513U);
}

TEST_F(EngineKeysTest, ReplayKeepsTheExtendedFlagAndCarriesNoMarker) {
  engine.queue_deferred_key_event(vk::right, 0x4D, wm::keydown, platform::llkhf::extended);
  engine.queue_deferred_key_event(vk::right, 0x4D, wm::keyup, platform::llkhf::extended);
  engine.replay_deferred_keys();
  const auto calls = desktop.send_input_calls();
  ASSERT_EQ(calls.size(), 1U);
  const auto& first = std::get<platform::KeyEvent>(calls[0].records[0]);
  const auto& second = std::get<platform::KeyEvent>(calls[0].records[1]);
  EXPECT_EQ(first, (platform::KeyEvent{vk::right, 0x4D, platform::keyeventf::extendedkey, 0, 0}));
  EXPECT_EQ(second.flags, platform::keyeventf::extendedkey | platform::keyeventf::keyup);
  engine.replay_deferred_keys();
  EXPECT_EQ(desktop.send_input_calls().size(), 1U);
}

TEST_F(EngineKeysTest, EnterIsHeldBackOnlyForAWordThatIsRetyped) {
  EXPECT_FALSE(down(vk::enter));  // no word
  (void)down('A');
  EXPECT_FALSE(down(vk::enter));  // a kept word: Enter goes on at once
  EXPECT_EQ(engine.deferred_key_count(), 0U);
  for (const char c : std::string("GHBDTN")) (void)down(static_cast<platform::VirtualKey>(c));
  EXPECT_TRUE(down(vk::enter));  // replayed after the re-typing
  EXPECT_EQ(engine.deferred_key_count(), 1U);
}

TEST_F(EngineKeysTest, LearnWordQuestionFreezesTheEngine) {
  engine.set_dictionary_prompt_active(true);
  (void)down('A');
  EXPECT_EQ(engine.current_word(), "");
  engine.set_dictionary_prompt_active(false);
  (void)down('A');
  EXPECT_EQ(engine.current_word(), "a");
}

TEST_F(EngineKeysTest, SwitchingTheEngineOffForgetsTheWord) {
  (void)down('A');
  engine.set_hook_enabled(false);
  EXPECT_EQ(engine.current_word(), "");
  EXPECT_FALSE(down('B'));
  EXPECT_EQ(engine.current_word(), "");
}

TEST_F(EngineKeysTest, ResetDropsHeldBackKeyDownsButSendsTheirKeyUps) {
  engine.queue_deferred_key_event('A', 0x1E, wm::keydown, 0);
  engine.queue_deferred_key_event('A', 0x1E, wm::keyup, 0);
  engine.reset_session_state();
  const auto calls = desktop.send_input_calls();
  ASSERT_EQ(calls.size(), 1U);
  ASSERT_EQ(calls[0].records.size(), 1U);
  EXPECT_EQ(std::get<platform::KeyEvent>(calls[0].records[0]).flags, platform::keyeventf::keyup);
}

}  // namespace
}  // namespace velutrin::autoswitch
