// The mouse hook: which events become shortcuts, and the real hook thread on
// the simulated session turning side buttons and wheel tilts into keys.
#include <gtest/gtest.h>

#include <random>
#include <variant>

#include "common/log.h"
#include "config/defaults.h"
#include "hook_threads_fixture.h"
#include "input/own_input_markers.h"
#include "keyboard_hook/mouse_remaps.h"

namespace velutrin::keyboard_hook::testing {
namespace {

namespace vk = platform::vk;
namespace wm = platform::wm;
using Shortcut = MouseShortcut;

constexpr std::uint32_t kX1 = 1U << 16U;
constexpr std::uint32_t kX2 = 2U << 16U;
std::uint32_t delta(std::int16_t value) { return static_cast<std::uint32_t>(static_cast<std::uint16_t>(value)) << 16U; }

config::KeyReplacementConfig rule(std::string id, bool enabled) {
  config::KeyReplacementConfig replacement;
  replacement.id = std::move(id);
  replacement.enabled = enabled;
  replacement.device = "mouse";
  return replacement;
}

struct DecisionRow {
  std::string name;
  std::function<void(config::GeneralConfig&)> settings;
  std::uint64_t message;
  std::uint32_t mouse_data;
  MouseDecision expected;
};

class MouseDecisionTable : public ::testing::TestWithParam<DecisionRow> {};

TEST_P(MouseDecisionTable, Decides) {
  const DecisionRow& row = GetParam();
  config::GeneralConfig general = config::default_general_config("en");
  row.settings(general);
  EXPECT_EQ(decide_mouse_event(MouseRemapSettings::from_config(general), row.message, row.mouse_data), row.expected);
}

const auto defaults = [](config::GeneralConfig&) {};

INSTANTIATE_TEST_SUITE_P(
    Rows, MouseDecisionTable,
    ::testing::Values(
        DecisionRow{"X1PressClosesTheTab", defaults, wm::xbuttondown, kX1, {true, Shortcut::ctrl_w, true}},
        DecisionRow{"X1ReleaseIsSwallowedWithoutASecondShortcut", defaults, wm::xbuttonup, kX1, {true, Shortcut::none, false}},
        DecisionRow{"X1DoubleClickIsSwallowed", defaults, wm::xbuttondblclk, kX1, {true, Shortcut::none, false}},
        DecisionRow{"X2PressGoesBack", defaults, wm::xbuttondown, kX2, {true, Shortcut::alt_left, true}},
        DecisionRow{"X1WithOnlyX2EnabledPasses",
                    [](config::GeneralConfig& g) { g.key_replacements = {rule("mouse_x1_ctrl_w", false)}; },
                    wm::xbuttondown, kX1, {false, Shortcut::none, true}},
        DecisionRow{"ARuleIdInAnotherCaseSwitchesNothingOff",
                    [](config::GeneralConfig& g) { g.key_replacements = {rule("Mouse_X1_Ctrl_W", false)}; },
                    wm::xbuttondown, kX1, {true, Shortcut::ctrl_w, true}},
        DecisionRow{"TheFirstRuleOfAnIdDecides",
                    [](config::GeneralConfig& g) {
                      g.key_replacements = {rule("mouse_x2_alt_left", false), rule("mouse_x2_alt_left", true)};
                    },
                    wm::xbuttondown, kX2, {false, Shortcut::none, true}},
        DecisionRow{"KeyboardRulesAloneKeepEveryMouseRemap",
                    [](config::GeneralConfig& g) {
                      std::erase_if(g.key_replacements, [](const auto& r) { return r.id.rfind("mouse_", 0) == 0; });
                    },
                    wm::mousehwheel, delta(120), {true, Shortcut::alt_right, false}},
        DecisionRow{"WheelTiltLeftGoesBack", defaults, wm::mousehwheel, delta(-120), {true, Shortcut::alt_left, false}},
        DecisionRow{"WheelTiltOfZeroPasses", defaults, wm::mousehwheel, delta(0), {false, Shortcut::none, false}},
        DecisionRow{"VerticalWheelPasses", defaults, wm::mousewheel, delta(-120), {false, Shortcut::none, false}},
        DecisionRow{"SideButtonsSwitchedOffPass",
                    [](config::GeneralConfig& g) { g.mouse_side_buttons_enabled = false; }, wm::xbuttondown, kX1,
                    {false, Shortcut::none, true}},
        DecisionRow{"HorizontalWheelSwitchedOffPasses",
                    [](config::GeneralConfig& g) { g.horizontal_wheel_enabled = false; }, wm::mousehwheel,
                    delta(120), {false, Shortcut::none, false}},
        DecisionRow{"RemapsOffLeaveEverythingNative", [](config::GeneralConfig& g) { g.remap_hotkeys_enabled = false; },
                    wm::xbuttondown, kX1, {false, Shortcut::none, true}},
        // A click may move the caret, whatever the remap switch says.
        DecisionRow{"LeftClickWithRemapsOffStillEndsTheWord",
                    [](config::GeneralConfig& g) { g.remap_hotkeys_enabled = false; }, wm::lbuttondown, 0,
                    {false, Shortcut::none, true}},
        DecisionRow{"MiddleClickEndsTheWord", defaults, wm::mbuttondown, 0, {false, Shortcut::none, true}},
        DecisionRow{"ButtonReleaseEndsNothing", defaults, wm::lbuttonup, 0, {false, Shortcut::none, false}}),
    [](const auto& row) { return row.param.name; });

// The keys and buttons that waited go out again in one call, a button
// (one that types no shortcut) first when it came first.
bool is_replay(const sim::SendInputCall& call) {
  return !call.records.empty() &&
         std::visit([](const auto& event) { return input::is_replayed_input(event.extra_info); }, call.records.front());
}

bool is_shortcut_end(const sim::SendInputCall& call) {
  const auto* key = call.records.empty() ? nullptr : std::get_if<platform::KeyEvent>(&call.records.front());
  return key != nullptr && key->extra_info == input::SHORTCUT_END_MARKER;
}

// The user's keys that waited while a shortcut was typed and were sent again.
std::size_t replayed_keys(const std::vector<sim::SendInputCall>& calls) {
  std::size_t count = 0;
  for (const auto& call : calls) count += is_replay(call) ? call.records.size() : 0U;
  return count;
}

// The keys the worker typed, as (key, key-up?) and each in its own call.
std::vector<std::pair<platform::VirtualKey, bool>> typed_keys(const std::vector<sim::SendInputCall>& calls) {
  std::vector<std::pair<platform::VirtualKey, bool>> keys;
  for (const auto& call : calls) {
    if (is_replay(call) || is_shortcut_end(call)) continue;
    EXPECT_EQ(call.records.size(), 1U);
    for (const auto& record : call.records) {
      const auto* key = std::get_if<platform::KeyEvent>(&record);
      if (key == nullptr) continue;
      EXPECT_EQ(key->extra_info, input::OWN_INPUT_MARKER);
      keys.emplace_back(key->vk, (key->flags & platform::keyeventf::keyup) != 0);
    }
  }
  return keys;
}

std::vector<std::pair<platform::VirtualKey, bool>> chord(platform::VirtualKey modifier, platform::VirtualKey key) {
  std::vector<std::pair<platform::VirtualKey, bool>> keys;
  for (const auto released : input::kModifierReleaseOrder) keys.emplace_back(released, true);
  keys.insert(keys.end(), {{modifier, false}, {key, false}, {key, true}, {modifier, true}});
  for (const auto released : input::kModifierReleaseOrder) keys.emplace_back(released, true);
  return keys;
}

using MouseHookThread = HookThreadsTest;

TEST_F(MouseHookThread, SideButtonsAndWheelTiltsBecomeShortcutsAndNeverReachTheApplication) {
  desktop.open_window();
  struct Case {
    std::function<void()> act;
    std::vector<std::pair<platform::VirtualKey, bool>> keys;
    std::size_t swallowed;
  };
  const std::vector<Case> cases{
      {[&] { desktop.click(vk::xbutton1); }, chord(vk::control, 'W'), 2},
      {[&] { desktop.click(vk::xbutton2); }, chord(vk::menu, vk::left), 2},
      {[&] { desktop.turn_wheel(-120, true); }, chord(vk::menu, vk::left), 1},
      {[&] { desktop.turn_wheel(120, true); }, chord(vk::menu, vk::right), 1},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    desktop.clear_send_input_calls();
    const std::size_t swallowed_before = desktop.swallowed_events();
    cases[i].act();
    desktop.settle();
    EXPECT_EQ(typed_keys(desktop.send_input_calls()), cases[i].keys);
    EXPECT_EQ(desktop.swallowed_events() - swallowed_before, cases[i].swallowed);
    EXPECT_EQ(desktop.get_async_key_state(vk::xbutton1) & 0x8000U, 0U);
  }
}

TEST_F(MouseHookThread, EveryNotchGivesItsOwnShortcutInOrder) {
  desktop.open_window();
  desktop.turn_wheel(-120, true);
  desktop.turn_wheel(-120, true);
  desktop.turn_wheel(120, true);
  desktop.settle();
  auto expected = chord(vk::menu, vk::left);
  for (const auto& keys : {chord(vk::menu, vk::left), chord(vk::menu, vk::right)}) {
    expected.insert(expected.end(), keys.begin(), keys.end());
  }
  EXPECT_EQ(typed_keys(desktop.send_input_calls()), expected);
}

TEST_F(MouseHookThread, RemapsOffLetTheButtonsThroughUntouched) {
  desktop.open_window();
  mouse.apply_mouse_remap_settings([] {
    config::GeneralConfig g = config::default_general_config("en");
    g.remap_hotkeys_enabled = false;
    return g;
  }());
  desktop.click(vk::xbutton1);
  desktop.turn_wheel(120, true);
  desktop.settle();
  EXPECT_TRUE(desktop.send_input_calls().empty());
  EXPECT_EQ(desktop.swallowed_events(), 0U);
}

// A click between two halves of a word may have moved the caret: the engine
// must not treat the halves as one word and retype text at the new place.
TEST_F(MouseHookThread, AClickEndsTheWordBeingTypedEvenWithRemapsOff) {
  mouse.apply_mouse_remap_settings([] {
    config::GeneralConfig g = config::default_general_config("en");
    g.remap_hotkeys_enabled = false;
    return g;
  }());
  for (const auto button : {vk::lbutton, vk::rbutton, vk::mbutton}) {
    SCOPED_TRACE(button);
    sim::SimWindow& editor = desktop.open_window();
    ASSERT_TRUE(desktop.type("ghb"));
    desktop.click(button);
    ASSERT_TRUE(desktop.type("dtn "));
    finish();
    EXPECT_EQ(editor.text().rfind("ghb", 0), 0U) << editor.text();
    EXPECT_EQ(editor.text().find("привет"), std::string::npos) << editor.text();
    desktop.close_window(editor);
  }
}

// A user at random speed, in virtual time: letters typed while side buttons
// are held, pressed and released and the wheel is tilted, on the real hook
// threads. Whatever the timing, every letter lands once and in order, every
// mapped press and notch gives exactly its own shortcut in order, the mapped
// buttons never reach the application and nothing is left down.
class RandomMouseAndKeys : public HookThreadsTest, public ::testing::WithParamInterface<std::uint32_t> {};

// A letter that came between the events of a side button's Alt+Left was
// taken as Alt+letter (lost, and a menu opened): keys wait while one is typed.
TEST_P(RandomMouseAndKeys, NothingIsLostDoubledReorderedOrLeftDown) {
  // Odd seeds leave the forward button to the application.
  const bool x2_mapped = GetParam() % 2 == 0;
  apply([&](config::GeneralConfig& g) {
    g.auto_layout_switch_enabled = false;
    g.accidental_shift_correction_enabled = false;
    if (!x2_mapped) g.key_replacements = {rule("mouse_x2_alt_left", false)};
  });
  mouse.apply_mouse_remap_settings([&] {
    config::GeneralConfig g = config::default_general_config("en");
    if (!x2_mapped) g.key_replacements = {rule("mouse_x2_alt_left", false)};
    return g;
  }());
  sim::SimWindow& editor = desktop.open_window();

  const std::uint32_t seed = seed_for_run(GetParam());
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  const auto between = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
  struct Action {
    std::function<void()> act;
    Millis after;
  };
  std::vector<Action> script;
  std::string letters;
  std::vector<std::pair<platform::VirtualKey, platform::VirtualKey>> shortcuts;
  std::size_t swallowed = 0;
  Millis length{0};
  const auto add = [&](std::function<void()> act, Millis after) {
    script.push_back({std::move(act), after});
    length += after;
  };
  // Sometimes no time at all between events, mostly a person's pace.
  const auto pause = [&] { return Millis(between(0, 9) < 3 ? 0 : between(1, 60)); };
  for (int i = 0; i < 150; ++i) {
    const int what = between(0, 9);
    if (what < 5) {
      const auto letter = static_cast<platform::VirtualKey>('B' + between(0, 2));
      add([this, letter] { desktop.press_async(letter); }, Millis(between(0, 30)));
      add([this, letter] { desktop.release_async(letter); }, pause());
      letters += static_cast<char>(letter - 'A' + 'a');
    } else if (what < 8) {
      const platform::VirtualKey button = what == 5 ? vk::xbutton1 : vk::xbutton2;
      const bool mapped = button == vk::xbutton1 || x2_mapped;
      // A button may stay down while letters are typed.
      add([this, button] { desktop.press_button_async(button); }, pause());
      if (between(0, 1) == 0) {
        const auto letter = static_cast<platform::VirtualKey>('B' + between(0, 2));
        add([this, letter] { desktop.press_async(letter); }, Millis(between(0, 30)));
        add([this, letter] { desktop.release_async(letter); }, pause());
        letters += static_cast<char>(letter - 'A' + 'a');
      }
      add([this, button] { desktop.release_button_async(button); }, pause());
      if (mapped) {
        shortcuts.emplace_back(button == vk::xbutton1 ? std::pair{vk::control, platform::VirtualKey{'W'}}
                                                      : std::pair{vk::menu, vk::left});
        swallowed += 2;
      }
    } else {
      const bool left = what == 8;
      add([this, left] { desktop.turn_wheel_async(left ? -120 : 120, true); }, pause());
      shortcuts.emplace_back(vk::menu, left ? vk::left : vk::right);
      swallowed += 1;
    }
  }

  desktop.clear_send_input_calls();
  const std::size_t swallowed_before = desktop.swallowed_events();
  auto user = time.spawn({.name = "user"}, [&] {
    for (const Action& action : script) {
      action.act();
      time.sleep_for(action.after);
    }
  });
  ASSERT_TRUE(user.has_value());
  desktop.advance(length + Millis(100));
  user->join();
  finish();

  EXPECT_EQ(editor.text(), letters) << "seed " << GetParam();
  // The shortcuts typed, each as its modifier and key going down.
  std::vector<platform::VirtualKey> downs;
  for (const auto& [key, up] : typed_keys(desktop.send_input_calls())) {
    if (!up) downs.push_back(key);
  }
  std::vector<std::pair<platform::VirtualKey, platform::VirtualKey>> typed;
  for (std::size_t i = 0; i + 1 < downs.size(); i += 2) typed.emplace_back(downs[i], downs[i + 1]);
  EXPECT_EQ(typed, shortcuts) << "seed " << GetParam();
  // Each key that waited was swallowed once and sent again once.
  EXPECT_EQ(desktop.swallowed_events() - swallowed_before - replayed_keys(desktop.send_input_calls()), swallowed);
  EXPECT_EQ(editor.menu_activations(), 0);
  for (const platform::VirtualKey key : {vk::xbutton1, vk::xbutton2, vk::control, vk::menu, vk::left, vk::right,
                                         platform::VirtualKey{'W'}, platform::VirtualKey{'B'},
                                         platform::VirtualKey{'C'}, platform::VirtualKey{'D'}}) {
    EXPECT_EQ(desktop.get_async_key_state(key) & 0x8000U, 0U) << "key " << key << " left down";
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomMouseAndKeys, ::testing::Values(11U, 12U, 13U, 14U, 15U, 16U));

TEST_F(MouseHookThread, ReinstallRequestPutsTheHookBackAndCountsEvents) {
  ScopedLogCapture capture;
  ASSERT_TRUE(mouse.request_reinstall());
  desktop.settle();
  EXPECT_TRUE(mouse.installed());
  const auto lines = capture.lines();
  ASSERT_GE(lines.size(), 2U);
  EXPECT_NE(lines[0].find("mouse hook reinstall requested"), std::string::npos);
  EXPECT_NE(lines[1].find("mouse hook installed"), std::string::npos);
  const std::uint64_t before = mouse.event_count();
  desktop.click(vk::lbutton);
  EXPECT_EQ(mouse.event_count(), before + 2);
}

}  // namespace
}  // namespace velutrin::keyboard_hook::testing
