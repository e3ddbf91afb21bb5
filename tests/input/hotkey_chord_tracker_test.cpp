/*
 * Feeds scripted key events to the chord tracker and compares its answer after each one. A table
 * of cases drives one parameterized test, which gives each case a fresh tracker and plays its
 * steps in order, so an answer depends on the steps before it. The single tests then look at the
 * held keys through the tracker's snapshot, at reset, and at the bits of a packed event. The last
 * one counts the modifier keys and compares the two input markers.
 */
#include "input/hotkey_chord_tracker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input/modifier_keys.h"
#include "input/own_input_markers.h"

namespace velutrin::input {
namespace {

namespace vk = platform::vk;

struct Step {
  platform::VirtualKey key;
  bool down;
  ChordMatch expected;
  // A step may leave out both fields below; it is then a typed event with scan code 0.
  bool injected = false;
  std::uint32_t scan = 0;
};

struct ChordCase {
  // Becomes the last part of the test's name, so it must be unique and hold only letters, digits
  // and underscores.
  std::string name;
  HotkeyChord chord;
  std::vector<Step> steps;
};

constexpr auto none = ChordMatch::none;
constexpr auto fired = ChordMatch::fired;
constexpr auto released = ChordMatch::released;

// With ignore_injected set, an injected event neither fires the chord nor enters the held set. The
// case that counts injected events builds its own chord without the flag.
const HotkeyChord kAltY{.mode = HotkeyChord::by_vk, .vk = 'Y', .alt = true, .ignore_injected = true};

// Each step reads key, down, expected answer, then injected and scan code. In the first case Alt
// down gives none, Y down fires, the repeated Y down gives none, Y up reports the release, and the
// next Y down fires again because Alt is still held. Where Y goes down before Alt, the later Y
// down is only a repeat and does not fire. The low-byte case has the chord code 0xE037, and an
// event with 0x37 matches it.
std::vector<ChordCase> chord_cases() {
  return {
      {"alt_y_fires_once_per_press_and_again_after_release",
       kAltY,
       {{vk::lmenu, true, none}, {'Y', true, fired}, {'Y', true, none}, {'Y', false, released}, {'Y', true, fired}}},
      {"alt_released_before_y_reports_release_at_the_alt_key_up",
       kAltY,
       {{vk::lmenu, true, none}, {'Y', true, fired}, {vk::lmenu, false, released}, {'Y', false, none}}},
      {"classes_the_chord_does_not_need_neither_help_nor_hinder",
       kAltY,
       {{vk::lcontrol, true, none}, {vk::lmenu, true, none}, {'Y', true, fired}}},
      {"right_alt_counts_for_the_alt_class",
       kAltY,
       {{vk::rmenu, true, none}, {'Y', true, fired}}},
      {"main_key_without_its_modifier_does_not_fire",
       kAltY,
       {{'Y', true, none}, {vk::lmenu, true, none}, {'Y', true, none}}},
      {"injected_events_are_ignored_when_asked",
       kAltY,
       {{vk::lmenu, true, none}, {'Y', true, none, true}, {'Y', true, fired}}},
      {"injected_events_count_like_typed_ones_otherwise",
       HotkeyChord{.mode = HotkeyChord::by_vk, .vk = 'Y', .alt = true},
       {{vk::lmenu, true, none, true}, {'Y', true, fired, true}}},
      {"modifiers_only_without_fire_on_any_key_never_fires",
       HotkeyChord{.mode = HotkeyChord::modifiers_only, .ctrl = true, .win = true},
       {{vk::lcontrol, true, none}, {vk::lwin, true, none}, {'K', true, none}, {'K', false, none}}},
      {"modifiers_only_with_fire_on_any_key_fires_at_the_first_fresh_key_down",
       HotkeyChord{.mode = HotkeyChord::modifiers_only, .ctrl = true, .win = true, .fire_on_any_key = true},
       {{vk::lcontrol, true, none}, {vk::lwin, true, fired}, {'K', true, none}, {vk::lwin, false, released}}},
      {"scan_code_chord_matches_the_full_code",
       HotkeyChord{.mode = HotkeyChord::by_scan_code, .scan_code = 0x2E, .ctrl = true},
       {{vk::lcontrol, true, none, false, 0x1D}, {'C', true, fired, false, 0x2E}, {'C', false, released, false, 0x2E}}},
      {"scan_code_chord_matches_by_the_low_byte",
       HotkeyChord{.mode = HotkeyChord::by_scan_code, .scan_code = 0xE037, .shift = true},
       {{vk::lshift, true, none, false, 0x2A}, {vk::snapshot, true, fired, false, 0x37}, {vk::snapshot, false, released, false, 0x37}}},
      {"win_c_with_both_sides",
       HotkeyChord{.mode = HotkeyChord::by_vk, .vk = 'C', .win = true},
       {{vk::rwin, true, none}, {'C', true, fired}, {'C', true, none}, {vk::rwin, false, released}, {'C', false, none}}},
  };
}

class ChordTable : public ::testing::TestWithParam<ChordCase> {};

TEST_P(ChordTable, GivesTheExpectedResultAtEveryStep) {
  const ChordCase& chord_case = GetParam();
  HotkeyChordTracker tracker;
  for (std::size_t i = 0; i < chord_case.steps.size(); ++i) {
    const Step& step = chord_case.steps[i];
    const auto event = PackedKeyEvent::make(step.key, step.scan, step.down, step.injected);
    // EXPECT carries on after a mismatch, so one run shows each wrong step with its index.
    EXPECT_EQ(match_hotkey_chord(tracker, chord_case.chord, event), step.expected) << "step " << i;
  }
}

// The lambda takes the test name from the case; without it GoogleTest would number the cases.
INSTANTIATE_TEST_SUITE_P(EdgeCases, ChordTable, ::testing::ValuesIn(chord_cases()),
                         [](const auto& param_info) { return param_info.param.name; });

TEST(HotkeyChordTracker, AModifierKeyUpClearsItsWholeClass) {
  HotkeyChordTracker tracker;
  track_held_key(tracker, PackedKeyEvent::make(vk::lshift, 0x2A, true, false));
  track_held_key(tracker, PackedKeyEvent::make(vk::rshift, 0x36, true, false));
  // Only the right Shift comes up, yet the left one must leave the held set too, since a key-up
  // clears both sides of its class.
  track_held_key(tracker, PackedKeyEvent::make(vk::rshift, 0x36, false, false));
  const auto state = tracker.snapshot();
  ASSERT_TRUE(state.has_value());
  EXPECT_TRUE(state->held.empty());
  EXPECT_FALSE(state->shift);
}

TEST(HotkeyChordTracker, IgnoredInjectedEventLeavesTheHeldSetAsItWas) {
  HotkeyChordTracker tracker;
  EXPECT_EQ(tracker.match(kAltY, PackedKeyEvent::make('Y', 0x15, true, true)), ChordMatch::none);
  EXPECT_FALSE(tracker.snapshot().has_value());  // not even created
  tracker.match(kAltY, PackedKeyEvent::make(vk::lmenu, 0x38, true, false));
  tracker.match(kAltY, PackedKeyEvent::make('Y', 0x15, true, true));
  const auto state = tracker.snapshot();
  ASSERT_TRUE(state.has_value());
  // Alt alone is held, as scan code and then key: the injected Y in between added nothing.
  EXPECT_EQ(state->held, (std::vector<HotkeyChordTracker::HeldKey>{{0x38, vk::lmenu}}));
  EXPECT_TRUE(state->alt);
}

TEST(HotkeyChordTracker, ResetForgetsHeldKeysAndTheFiredLatch) {
  HotkeyChordTracker tracker;
  tracker.match(kAltY, PackedKeyEvent::make(vk::lmenu, 0x38, true, false));
  EXPECT_EQ(tracker.match(kAltY, PackedKeyEvent::make('Y', 0x15, true, false)), ChordMatch::fired);
  tracker.reset();
  EXPECT_FALSE(tracker.snapshot().has_value());
  // Alt is no longer believed held: Y alone does nothing, and no release comes.
  EXPECT_EQ(tracker.match(kAltY, PackedKeyEvent::make('Y', 0x15, true, false)), ChordMatch::none);
  // Without the reset this key-up would have reported the release of the chord fired above.
  EXPECT_EQ(tracker.match(kAltY, PackedKeyEvent::make('Y', 0x15, false, false)), ChordMatch::none);
}

TEST(PackedKeyEvent, PacksTheHookRecordIntoItsBits) {
  const platform::KeyboardHookEvent record{.vk_code = 0x1'0059, .scan_code = 0x15, .flags = platform::llkhf::injected};
  const auto event = PackedKeyEvent::from_hook(platform::wm::syskeydown, record);
  // The scan code sits at bit 0 and the key at bit 32, cut to 16 bits: 0x1'0059 becomes 0x59. Bits
  // 48 and 56 are both set for this injected key-down and both clear for the plain key-up below.
  EXPECT_EQ(event.bits, 0x15ULL | (0x59ULL << 32U) | (1ULL << 48U) | (1ULL << 56U));
  EXPECT_EQ(PackedKeyEvent::from_hook(platform::wm::keyup, {.vk_code = 0x41, .scan_code = 0x1E}).bits,
            0x1EULL | (0x41ULL << 32U));
}

TEST(ModifierKeys, ExactlyElevenKeysAreModifiers) {
  int count = 0;
  // The counter is wider than 16 bits because a 16-bit one could never pass 0xFFFF to end the
  // loop.
  for (std::uint32_t key = 0; key <= 0xFFFF; ++key) count += is_modifier_key(static_cast<platform::VirtualKey>(key)) ? 1 : 0;
  EXPECT_EQ(count, 11);
  // The two markers differ, yet the check for own input accepts the autoswitch marker as well.
  EXPECT_NE(OWN_INPUT_MARKER, std::uint64_t{AUTOSWITCH_INPUT_MARKER});
  EXPECT_TRUE(is_own_input(AUTOSWITCH_INPUT_MARKER));
  EXPECT_FALSE(is_own_input(0));
}

}  // namespace
}  // namespace velutrin::input
