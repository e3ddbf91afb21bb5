// The engine's per-key processing, fed key events directly, on the
// simulated session's ports and virtual time.
#include "autoswitch/autoswitch_engine.h"

#include <gtest/gtest.h>

#include <algorithm>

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

  static input::KeyEvent event(std::uint64_t message, platform::VirtualKey key, std::uint32_t flags = 0,
                               std::uint64_t extra = 0) {
    return input::KeyEvent::from_hook(message, platform::KeyboardHookEvent{key, 0, flags, 0, extra});
  }
  // As the hook does: the worker is woken once the call has returned.
  bool down(platform::VirtualKey key, std::uint32_t flags = 0, std::uint64_t extra = 0) {
    const bool swallowed = engine.process_key_event(event(wm::keydown, key, flags, extra), false);
    engine.wake_worker();
    return swallowed;
  }
  bool up(platform::VirtualKey key) {
    const bool swallowed = engine.process_key_event(event(wm::keyup, key), false);
    engine.wake_worker();
    return swallowed;
  }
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
  AutoswitchEngine engine{EnginePorts{desktop.ports(), time, time, time, dictionaries, modifiers, log, {}, {}}};
  // With nothing typed and nothing to revert, a double Shift toggles the layout.
  [[nodiscard]] std::size_t double_shifts() const { return desktop.layout_requests().size(); }
};

TEST_F(EngineKeysTest, TwoShiftTapsWithin650MillisecondsAreADoubleShift) {
  shift_tap();
  time.advance(milliseconds(650));
  shift_tap();
  // The action waits 80 ms before it acts.
  time.advance(milliseconds(100));
  EXPECT_EQ(double_shifts(), 1U);
  // A third tap right after the double tap starts nothing.
  time.advance(milliseconds(100));
  shift_tap();
  // The action waits 80 ms before it acts.
  time.advance(milliseconds(100));
  EXPECT_EQ(double_shifts(), 1U);
}

TEST_F(EngineKeysTest, TapsFurtherApartAreNoDoubleShift) {
  shift_tap();
  time.advance(milliseconds(651));
  shift_tap();
  // The action waits 80 ms before it acts.
  time.advance(milliseconds(100));
  EXPECT_EQ(double_shifts(), 0U);
}

TEST_F(EngineKeysTest, ShiftHeldForALetterIsNoTap) {
  desktop.press(vk::lshift);
  (void)down(vk::lshift);
  (void)down('A');
  (void)up('A');
  (void)up(vk::lshift);
  desktop.release(vk::lshift);
  shift_tap();
  // The action waits 80 ms before it acts.
  time.advance(milliseconds(100));
  EXPECT_EQ(double_shifts(), 0U);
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

TEST_F(EngineKeysTest, EnterIsHeldBackOnlyForAWordThatIsRetyped) {
  EXPECT_FALSE(down(vk::enter));  // no word
  // The worker learns the window's process; until it has, every word's end
  // waits for its judgement.
  time.advance(milliseconds(100));
  (void)down('A');
  EXPECT_FALSE(down(vk::enter));  // a kept word: Enter goes on at once
  EXPECT_EQ(engine.held_key_count(), 0U);
  for (const char c : std::string("GHBDTN")) (void)down(static_cast<platform::VirtualKey>(c));
  EXPECT_TRUE(down(vk::enter));  // replayed after the re-typing
  EXPECT_EQ(engine.held_key_count(), 1U);
  // A key typed meanwhile waits behind it.
  EXPECT_TRUE(engine.hold_back(event(wm::keydown, 'B')));
  // No hook here sends the re-typing's return mark back: the keys go out
  // once the engine stops waiting for it.
  time.advance(milliseconds(6000));
  const auto calls = desktop.send_input_calls();
  const auto replayed = std::find_if(calls.begin(), calls.end(), [](const auto& call) {
    return call.records.size() > 1 && std::get<platform::KeyEvent>(call.records[0]).extra_info == input::REPLAY_INPUT_MARKER;
  });
  ASSERT_NE(replayed, calls.end());
  const auto& replay = replayed->records;
  ASSERT_EQ(replay.size(), 2U);
  EXPECT_EQ(std::get<platform::KeyEvent>(replay[0]),
            (platform::KeyEvent{vk::enter, 0, 0, 0, input::REPLAY_INPUT_MARKER}));
  EXPECT_EQ(std::get<platform::KeyEvent>(replay[1]).vk, 'B');
}

TEST_F(EngineKeysTest, WithoutItsWorkerTheEngineLeavesTheWordAsTyped) {
  // Neither the question's worker nor the engine's own starts.
  time.fail_next_spawns(2);
  AutoswitchEngine lone{EnginePorts{desktop.ports(), time, time, time, dictionaries, modifiers, log, {}, {}}};
  for (const char c : std::string("GHBDTN")) {
    (void)lone.process_key_event(event(wm::keydown, static_cast<platform::VirtualKey>(c)), false);
  }
  EXPECT_FALSE(lone.process_key_event(event(wm::keydown, vk::space), false));  // the space goes on
  EXPECT_FALSE(lone.replacement_active());
  EXPECT_EQ(lone.last_commit().record, (CommitRecord{"ghbdtn", "привет", "en", "ru", " ", true}));
  time.advance(milliseconds(1000));
  EXPECT_TRUE(desktop.send_input_calls().empty());
}

TEST_F(EngineKeysTest, SwitchingTheEngineOffForgetsTheWord) {
  (void)down('A');
  engine.set_hook_enabled(false);
  EXPECT_EQ(engine.current_word(), "");
  EXPECT_FALSE(down('B'));
  EXPECT_EQ(engine.current_word(), "");
}

}  // namespace
}  // namespace velutrin::autoswitch
