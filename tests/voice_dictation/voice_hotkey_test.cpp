// The dictation chord in the hook: which events are swallowed, which
// commands are queued, and the release monitor's two-miss rule.
#include "voice_dictation/voice_hotkey.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "input/modifier_keys.h"

namespace velutrin::voice_dictation {
namespace {

using keyboard_hook::VoiceHotkeyEvent;
using Code = VoiceCommandCode;

class RecordingSink final : public VoiceCommandSink {
 public:
  void queue_voice_command(VoiceCommand command) override { queued.push_back(command); }
  std::vector<VoiceCommand> queued;
};

constexpr std::uint32_t kCtrl = 1U;
constexpr std::uint32_t kAlt = 1U << 8U;
constexpr std::uint32_t kShift = 1U << 16U;

// One key event as the hook hands it over, with the modifiers it reads.
struct Step {
  std::string key;  // "ctrl", "alt", "shift" or a key name of the table below
  bool down;
  bool injected{false};
  bool swallowed;
};

struct KeyInfo {
  std::uint8_t modifier_class;
  platform::VirtualKey vk;
  std::uint32_t scan;
};

const std::map<std::string, KeyInfo>& keys() {
  static const std::map<std::string, KeyInfo> table{
      {"ctrl", {0, 162, 0x1D}}, {"alt", {1, 164, 0x38}}, {"shift", {2, 160, 0x2A}},
      {"a", {3, 0x41, 0x1E}},   {"f9", {3, 0x78, 0x43}}, {"b", {3, 0x42, 0x30}},
  };
  return table;
}

struct Scenario {
  std::string name;
  VoiceSettingsSnapshot settings;
  std::vector<Step> steps;
  std::vector<VoiceCommand> queued;
};

VoiceSettingsSnapshot chord(bool ctrl, bool alt, bool shift, std::uint32_t vk = 0, std::uint32_t scan = 0,
                            bool enabled = true) {
  VoiceSettingsSnapshot settings;
  settings.enabled = enabled;
  settings.ctrl = ctrl;
  settings.alt = alt;
  settings.shift = shift;
  settings.vk = vk;
  settings.scan_code = scan;
  return settings;
}

// Plays the steps, keeping the modifier state the hook would read.
void play(VoiceHotkey& hotkey, const std::vector<Step>& steps, const std::string& name) {
  std::uint32_t modifiers = 0;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const Step& step = steps[i];
    const KeyInfo info = keys().at(step.key);
    if (info.modifier_class < 3 && !step.injected) {
      const std::uint32_t bit = info.modifier_class == 0 ? kCtrl : info.modifier_class == 1 ? kAlt : kShift;
      modifiers = step.down ? (modifiers | bit) : (modifiers & ~bit);
    }
    const bool swallowed =
        hotkey.handle_voice_hotkey_event(VoiceHotkeyEvent{info.modifier_class, info.vk, info.scan, step.down,
                                                          step.injected},
                                         modifiers);
    EXPECT_EQ(swallowed, step.swallowed) << name << ", step " << i << " (" << step.key << (step.down ? " down" : " up")
                                         << ")";
  }
}

TEST(VoiceHotkey, ChordsSwallowAndQueueAsTheUserExpects) {
  const std::vector<Scenario> scenarios{
      {"disabled: everything passes, nothing queued",
       chord(true, false, true, 0, 0, false),
       {{"ctrl", true, false, false}, {"shift", true, false, false}, {"a", true, false, false}},
       {}},
      {"Ctrl+Shift: start on the Shift press, letters swallowed while held, stop on a release",
       chord(true, false, true),
       {{"ctrl", true, false, false},
        {"shift", true, false, false},
        {"a", true, false, true},
        {"a", false, false, true},
        {"shift", false, false, false},
        {"ctrl", false, false, false}},
       {{1, Code::start}, {1, Code::stop}}},
      {"Ctrl+Alt+F9 by scan code: down, repeat and up swallowed",
       chord(true, true, false, 0x78, 0x43),
       {{"ctrl", true, false, false},
        {"alt", true, false, false},
        {"f9", true, false, true},
        {"f9", true, false, true},
        {"f9", false, false, true},
        {"alt", false, false, false},
        {"ctrl", false, false, false}},
       {{1, Code::start}, {1, Code::stop}}},
      {"F9 alone passes",
       chord(true, true, false, 0x78, 0x43),
       {{"f9", true, false, false}, {"f9", false, false, false}},
       {}},
      {"one modifier and no key is no chord",
       chord(true, false, false),
       {{"ctrl", true, false, false}, {"a", true, false, false}, {"a", false, false, false}},
       {}},
      {"no modifier is no chord",
       chord(false, false, false, 0x78, 0x43),
       {{"f9", true, false, false}, {"f9", false, false, false}},
       {}},
      {"injected modifiers neither start nor stop; an injected letter is swallowed while held",
       chord(true, false, true),
       {{"ctrl", true, true, false},
        {"shift", true, true, false},
        {"ctrl", true, false, false},
        {"shift", true, false, false},
        {"b", true, true, true},
        {"b", false, true, true},
        {"shift", false, true, false},
        {"shift", false, false, false}},
       {{1, Code::start}, {1, Code::stop}}},
      {"a key pressed before the chord keeps its key-up",
       chord(true, false, true),
       {{"a", true, false, false},
        {"ctrl", true, false, false},
        {"shift", true, false, false},
        {"a", false, false, false},
        {"shift", false, false, false}},
       {{1, Code::start}, {1, Code::stop}}},
      {"the chord key released after a modifier broke the chord loses its key-up too",
       chord(true, true, false, 0x78, 0x43),
       {{"ctrl", true, false, false},
        {"alt", true, false, false},
        {"f9", true, false, true},
        {"alt", false, false, false},
        {"f9", false, false, true},
        {"ctrl", false, false, false}},
       {{1, Code::start}, {1, Code::stop}}},
  };
  for (const auto& scenario : scenarios) {
    VoiceState state;
    state.publish(scenario.settings);
    RecordingSink sink;
    VoiceHotkey hotkey(state, sink);
    play(hotkey, scenario.steps, scenario.name);
    EXPECT_EQ(sink.queued, scenario.queued) << scenario.name;
    EXPECT_FALSE(state.hotkey_held.load()) << scenario.name;
  }
}

TEST(VoiceHotkey, EachHoldRaisesTheGenerationAndItsStopReusesIt) {
  VoiceState state;
  state.publish(chord(true, false, true));
  RecordingSink sink;
  VoiceHotkey hotkey(state, sink);
  const std::vector<Step> hold{{"ctrl", true, false, false},
                               {"shift", true, false, false},
                               {"shift", false, false, false},
                               {"ctrl", false, false, false}};
  play(hotkey, hold, "first");
  play(hotkey, hold, "second");
  const std::vector<VoiceCommand> expected{{1, Code::start}, {1, Code::stop}, {2, Code::start}, {2, Code::stop}};
  EXPECT_EQ(sink.queued, expected);
}

TEST(VoiceHotkey, AResetDuringMatchingPassesTheEventAndQueuesNothing) {
  VoiceState state;
  state.publish(chord(true, false, true));
  RecordingSink sink;
  VoiceHotkey hotkey(state, sink);
  play(hotkey, {{"ctrl", true, false, false}}, "ctrl");
  hotkey.after_match_for_tests = [&] { (void)hotkey.forget_held_chord(); };
  EXPECT_FALSE(hotkey.handle_voice_hotkey_event({2, 160, 0x2A, true, false}, kCtrl | kShift));
  EXPECT_TRUE(sink.queued.empty());
  EXPECT_FALSE(state.hotkey_held.load());
}

TEST(VoiceHotkey, AHookResetKeepsTheChordHeldSoTypingAPhraseDoesNotEndIt) {
  VoiceState state;
  state.publish(chord(true, false, true));
  RecordingSink sink;
  VoiceHotkey hotkey(state, sink);
  play(hotkey, {{"ctrl", true, false, false}, {"shift", true, false, false}}, "hold");
  state.recording.store(true);
  // The hook resets after every injection, a live phrase's paste included.
  EXPECT_TRUE(hotkey.reset_voice_hotkey_state());
  EXPECT_TRUE(state.hotkey_held.load());
  EXPECT_TRUE(state.recording.load());
  EXPECT_EQ(sink.queued.size(), 1U);
  // Letters stay the dictation's while the chord is held.
  EXPECT_TRUE(hotkey.handle_voice_hotkey_event({3, 0x41, 0x1E, true, false}, kCtrl | kShift));
}

TEST(VoiceHotkey, EndingAHeldChordStopsItsRecordingAndForgettingDoesNot) {
  VoiceState state;
  state.publish(chord(true, false, true));
  RecordingSink sink;
  VoiceHotkey hotkey(state, sink);
  play(hotkey, {{"ctrl", true, false, false}, {"shift", true, false, false}}, "hold");
  state.recording.store(true);
  EXPECT_TRUE(hotkey.end_held_chord());
  EXPECT_FALSE(state.recording.load());
  const std::vector<VoiceCommand> expected{{1, Code::start}, {1, Code::stop}};
  EXPECT_EQ(sink.queued, expected);
  play(hotkey, {{"ctrl", true, false, false}, {"shift", false, false, false}, {"shift", true, false, false}},
       "again");
  EXPECT_TRUE(hotkey.forget_held_chord());
  EXPECT_EQ(sink.queued.size(), 3U) << "no stop after the second start";
}

class TableKeys final : public ChordKeyState {
 public:
  bool is_down(platform::VirtualKey vk) override { return down.contains(vk); }
  std::uint32_t vsc_to_vk_ex(std::uint32_t scan) override { return scan == 0x43 ? 0x78 : 0; }
  std::uint32_t tick_count() override { return ticks; }
  std::set<platform::VirtualKey> down;
  std::uint32_t ticks{0};
};

// The hook's record of the user's keys, as a test sets it.
class RecordedKeys final : public input::UserHeldKeys {
 public:
  bool user_holds(platform::VirtualKey vk) const override { return held.contains(vk); }
  std::set<platform::VirtualKey> held;
};

// The monitor reads the hook's record, not the system's key state: a
// modifier the program let go of for a paste stays held while the record
// says the user holds it, and the hold ends once the record lets go, whatever
// the system says.
TEST(VoiceReleaseMonitor, TheHookRecordDecidesWhetherTheChordIsHeld) {
  VoiceState state;
  state.publish(chord(true, false, true));
  RecordingSink sink;
  VoiceHotkey hotkey(state, sink);
  RecordedKeys record;
  hotkey.read_user_held_keys(&record);
  play(hotkey, {{"ctrl", true, false, false}, {"shift", true, false, false}}, "hold");
  record.held = {162, 160};
  // The program pastes a phrase: the system says every key is up, and the
  // hook resets.
  (void)hotkey.reset_voice_hotkey_state();
  TableKeys system;
  int misses = 0;
  for (int look = 0; look < 4; ++look) hotkey.poll_release_once(system, misses);
  EXPECT_TRUE(state.hotkey_held.load()) << "the program's key-ups ended the hold";
  // A letter typed meanwhile stays the dictation's and starts nothing new.
  EXPECT_TRUE(hotkey.handle_voice_hotkey_event({3, 0x41, 0x1E, true, false}, 1U | (1U << 16U)));
  EXPECT_TRUE(hotkey.handle_voice_hotkey_event({3, 0x41, 0x1E, false, false}, 1U | (1U << 16U)));
  EXPECT_EQ(sink.queued, (std::vector<VoiceCommand>{{1, Code::start}}));

  // The record drops Ctrl (its key-up went by unseen): the hold ends with one
  // stop though the system's state never changed.
  record.held = {160};
  for (int look = 0; look < 2; ++look) hotkey.poll_release_once(system, misses);
  EXPECT_EQ(sink.queued, (std::vector<VoiceCommand>{{1, Code::start}, {1, Code::stop}}));
  EXPECT_FALSE(state.hotkey_held.load());

  // A key the system reports down but the record does not have (the Ctrl of
  // the program's paste) holds nothing.
  play(hotkey, {{"ctrl", true, false, false}, {"shift", true, false, false}}, "again");
  record.held = {160};
  system.down = {17, 16};
  for (int look = 0; look < 2; ++look) hotkey.poll_release_once(system, misses);
  EXPECT_EQ(sink.queued.size(), 4U);
  EXPECT_FALSE(state.hotkey_held.load());
  hotkey.read_user_held_keys(nullptr);
}

// Once the program has let go of the chord's keys (a phrase pasted), the
// system cannot confirm the chord; the user still holds it, and the record
// of the user's keys says so. It stays held for as long as the record has
// it, at every pace the keyboard repeats at, a keyboard that does not repeat
// included (Filter Keys, some remote sessions): no silence of the keys is a
// sign the user let go. It ends when the record lets go of a key.
TEST(VoiceReleaseMonitor, AChordTheRecordHoldsStaysHeldAtEveryRepeatSetting) {
  struct Case {
    std::string name;
    bool system_confirms;
    // The key pressed last and the ticks at which it comes down again.
    std::string key;
    std::vector<std::uint32_t> downs;
    // The tick at which the record lets go of Ctrl; none: held to the end.
    std::optional<std::uint32_t> record_lets_go_at;
  };
  const auto every = [](std::uint32_t from, std::uint32_t to, std::uint32_t step) {
    std::vector<std::uint32_t> ticks;
    for (std::uint32_t at = from; at < to; at += step) ticks.push_back(at);
    return ticks;
  };
  constexpr std::uint32_t kEnd = 16500;
  const std::vector<Case> cases{
      {"the system confirms the chord", true, "shift", {}, std::nullopt},
      {"Shift repeats at Windows' defaults", false, "shift", every(500, kEnd, 33), std::nullopt},
      {"at the control panel's slowest settings", false, "shift", every(1000, kEnd, 400), std::nullopt},
      {"Filter Keys, slow: 2000/1000", false, "shift", every(2000, kEnd, 1000), std::nullopt},
      {"Filter Keys, 2000/2000", false, "shift", every(2000, kEnd, 2000), std::nullopt},
      {"every repeat late by 290 ms", false, "shift", every(790, kEnd, 323), std::nullopt},
      {"a keyboard that does not repeat", false, "shift", {}, std::nullopt},
      {"the repeats stop at 2 s", false, "shift", every(500, 2000, 33), std::nullopt},
      {"a letter pressed last repeats instead", false, "a", every(300, kEnd, 33), std::nullopt},
      {"the record lets go of Ctrl at 9 s", false, "shift", {}, 9000},
  };
  for (const auto& c : cases) {
    VoiceState state;
    state.publish(chord(true, false, true));
    RecordingSink sink;
    VoiceHotkey hotkey(state, sink);
    RecordedKeys record;
    record.held = {162, 160};
    hotkey.read_user_held_keys(&record);
    play(hotkey, {{"ctrl", true, false, false}, {"shift", true, false, false}}, c.name);
    TableKeys system;
    if (c.system_confirms) system.down = {17, 16};
    int misses = 0;
    std::optional<std::uint32_t> ended_at;
    std::size_t next = 0;
    const KeyInfo key = keys().at(c.key);
    for (system.ticks = 0; system.ticks <= kEnd && !ended_at; system.ticks += 50) {
      for (; next < c.downs.size() && c.downs[next] <= system.ticks; ++next) {
        (void)hotkey.handle_voice_hotkey_event({key.modifier_class, key.vk, key.scan, true, false}, kCtrl | kShift);
      }
      if (c.record_lets_go_at && system.ticks >= *c.record_lets_go_at) record.held = {160};
      hotkey.poll_release_once(system, misses);
      if (!state.hotkey_held.load()) ended_at = system.ticks;
    }
    if (!c.record_lets_go_at) {
      EXPECT_FALSE(ended_at) << c.name << ": recording ended " << ended_at.value_or(0) << " ms after the press";
      EXPECT_EQ(sink.queued, (std::vector<VoiceCommand>{{1, Code::start}})) << c.name;
    } else if (!ended_at) {
      ADD_FAILURE() << c.name << ": still held";
    } else {
      // The monitor's two looks, 50 ms apart.
      EXPECT_GE(*ended_at, *c.record_lets_go_at) << c.name;
      EXPECT_LE(*ended_at, *c.record_lets_go_at + 100) << c.name;
      EXPECT_EQ(sink.queued, (std::vector<VoiceCommand>{{1, Code::start}, {1, Code::stop}})) << c.name;
    }
    hotkey.read_user_held_keys(nullptr);
  }
}

TEST(VoiceReleaseMonitor, TwoMissesInARowEndTheHold) {
  struct Case {
    std::string name;
    VoiceSettingsSnapshot settings;
    std::set<platform::VirtualKey> down;
    bool stops_after_two;
  };
  const std::vector<Case> cases{
      {"all keys still down", chord(true, false, true), {17, 16}, false},
      {"Shift up", chord(true, false, true), {17}, true},
      {"F9 by scan code still down", chord(true, true, false, 0x78, 0x43), {17, 18, 0x78}, false},
      {"F9 up", chord(true, true, false, 0x78, 0x43), {17, 18}, true},
      {"unmappable scan code", chord(true, true, false, 0, 0x59), {17, 18, 0x78}, true},
  };
  for (const auto& c : cases) {
    VoiceState state;
    state.publish(c.settings);
    state.hotkey_held.store(true);
    state.recording.store(true);
    state.command_generation.store(7);
    RecordingSink sink;
    VoiceHotkey hotkey(state, sink);
    TableKeys table;
    table.down = c.down;
    int misses = 0;
    hotkey.poll_release_once(table, misses);
    EXPECT_TRUE(sink.queued.empty()) << c.name << ": one miss is not a release";
    hotkey.poll_release_once(table, misses);
    if (c.stops_after_two) {
      EXPECT_EQ(sink.queued, (std::vector<VoiceCommand>{{7, Code::stop}})) << c.name;
      EXPECT_FALSE(state.hotkey_held.load()) << c.name;
      EXPECT_FALSE(state.recording.load()) << c.name;
    } else {
      EXPECT_TRUE(sink.queued.empty()) << c.name;
      EXPECT_TRUE(state.hotkey_held.load()) << c.name;
    }
  }
}

TEST(VoiceReleaseMonitor, AHitBetweenMissesStartsTheCountAgain) {
  VoiceState state;
  state.publish(chord(true, false, true));
  state.hotkey_held.store(true);
  RecordingSink sink;
  VoiceHotkey hotkey(state, sink);
  TableKeys table;
  int misses = 0;
  hotkey.poll_release_once(table, misses);
  table.down = {17, 16};
  hotkey.poll_release_once(table, misses);
  table.down.clear();
  hotkey.poll_release_once(table, misses);
  EXPECT_TRUE(sink.queued.empty());
  hotkey.poll_release_once(table, misses);
  EXPECT_EQ(sink.queued.size(), 1U);
}

}  // namespace
}  // namespace velutrin::voice_dictation
