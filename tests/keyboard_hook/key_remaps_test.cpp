// Keyboard remaps and chord actions: the rule table read from the settings,
// and the real hook thread on the simulated session turning the user's keys
// into other shortcuts, read back from the application's text, clipboard and
// key state.
#include <gtest/gtest.h>

#include <random>

#include "allocation_counter.h"
#include "hook_engine_fixture.h"
#include "input/own_input_markers.h"
#include "keyboard_hook/key_remap_table.h"
#include "keyboard_hook/key_remaps.h"

namespace velutrin::keyboard_hook::testing {
namespace {

namespace vk = platform::vk;
using VirtualKey = platform::VirtualKey;

config::KeyReplacementConfig alt_rule(std::string source, std::string target, bool enabled = true) {
  config::KeyReplacementConfig rule;
  rule.id = "custom_" + source + "_" + target;
  rule.enabled = enabled;
  rule.source_key = std::move(source);
  rule.target_key = std::move(target);
  return rule;
}

// ---- The table the hook reads ----

struct TargetRow {
  std::string name;
  std::optional<VirtualKey> expected;
};

TEST(RemapTargetKey, MapsDigitsLettersAndTheFourNamedKeysInAnyCase) {
  const std::vector<TargetRow> rows{{"C", 'C'},          {"c", 'C'},          {"7", '7'},
                                    {"F4", vk::f4},      {"f4", vk::f4},      {"Tab", vk::tab},
                                    {"LEFT", vk::left},  {"right", vk::right}, {"Home", std::nullopt},
                                    {"", std::nullopt},  {"F5", std::nullopt}, {"-", std::nullopt}};
  for (const auto& row : rows) EXPECT_EQ(remap_target_key(row.name), row.expected) << row.name;
}

struct TableRow {
  std::string name;
  std::vector<config::KeyReplacementConfig> rules;
  std::uint32_t scan;
  VirtualKey expected;
};

class AltRemapTargets : public ::testing::TestWithParam<TableRow> {};

TEST_P(AltRemapTargets, FirstUsableRuleOfThePhysicalKeyDecides) {
  config::GeneralConfig general = config::default_general_config("en");
  if (!GetParam().rules.empty()) general.key_replacements = GetParam().rules;
  EXPECT_EQ(KeyRemapTable::from_config(general).alt_target(GetParam().scan), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, AltRemapTargets,
    ::testing::Values(
        TableRow{"BuiltInAltCIsCtrlC", {}, 46, 'C'},
        TableRow{"BuiltInAltVIsCtrlV", {}, 47, 'V'},
        TableRow{"KeyWithoutALetterSlotIsNeverRemapped", {}, 48, 0},
        TableRow{"LowerCaseF4TargetClosesTheTab", {alt_rule("W", "f4")}, 17, vk::f4},
        TableRow{"UnmappedTargetIsSkippedForALaterRule", {alt_rule("W", "Home"), alt_rule("w", "Tab")}, 17, vk::tab},
        TableRow{"DisabledRuleIsSkipped", {alt_rule("C", "X", false), alt_rule("C", "C")}, 46, 'C'},
        TableRow{"ALetterMayMapToAnotherLetter", {alt_rule("Z", "Y")}, 44, 'Y'},
        TableRow{"OnlyAltToCtrlRulesCount",
                 {[] {
                   auto rule = alt_rule("A", "A");
                   rule.target_modifier = "Shift";
                   return rule;
                 }()},
                 30, 0},
        TableRow{"MouseRulesNeverRemapKeys",
                 {[] {
                   auto rule = alt_rule("A", "A");
                   rule.device = "mouse";
                   return rule;
                 }()},
                 30, 0}),
    [](const auto& row) { return row.param.name; });

// ---- End to end on the simulated session ----

class KeyRemapsOnDesktop : public HookEngineTest {
 protected:
  void SetUp() override {
    hotkey_steps.forward_to(&remaps);
    remaps.use_hotkey_actions(&actions);
    HookEngineTest::SetUp();
    // The engine stays out of the way: these tests look at shortcuts.
    apply([](config::GeneralConfig& g) {
      g.auto_layout_switch_enabled = false;
      g.accidental_shift_correction_enabled = false;
    });
  }
  void TearDown() override {
    HookEngineTest::TearDown();
    hotkey_steps.forward_to(nullptr);
    remaps.use_hotkey_actions(nullptr);
  }

  void apply_remaps(const std::function<void(config::GeneralConfig&)>& change) {
    apply([&](config::GeneralConfig& g) {
      g.auto_layout_switch_enabled = false;
      g.accidental_shift_correction_enabled = false;
      change(g);
    });
  }

  // The user's hands, with the time a person takes between keys.
  void hold(VirtualKey key) { step([&] { desktop.press(key); }); }
  void let_go(VirtualKey key) { step([&] { desktop.release(key); }); }
  void tap(VirtualKey key) {
    hold(key);
    let_go(key);
  }
  void step(const std::function<void()>& act) {
    act();
    desktop.advance(Millis(120));
  }

  // The key-downs the program injected, in order (releases of all modifiers
  // and the mark after a shortcut send only key-ups, so they do not show here).
  [[nodiscard]] std::vector<VirtualKey> injected_downs() {
    std::vector<VirtualKey> keys;
    for (const auto& key : injected()) {
      EXPECT_TRUE(key.extra_info == input::OWN_INPUT_MARKER ||
                  (key.extra_info == input::SHORTCUT_END_MARKER && (key.flags & platform::keyeventf::keyup) != 0))
          << key.extra_info;
      if ((key.flags & platform::keyeventf::keyup) == 0) keys.push_back(key.vk);
    }
    return keys;
  }
  [[nodiscard]] std::size_t right_clicks() {
    std::size_t clicks = 0;
    for (const auto& call : desktop.send_input_calls()) {
      for (const auto& record : call.records) {
        if (const auto* mouse = std::get_if<platform::MouseEvent>(&record)) {
          clicks += (mouse->flags & platform::mouseeventf::rightdown) != 0 ? 1U : 0U;
        }
      }
    }
    return clicks;
  }
  // No modifier stays down for the system once the user let go of them all.
  void expect_no_modifier_down() {
    for (const VirtualKey key : input::kModifierReleaseOrder) {
      EXPECT_EQ(desktop.get_async_key_state(key) & 0x8000U, 0U) << "modifier " << key;
    }
  }

  KeyRemaps remaps{KeyRemapPorts{desktop, desktop, desktop, injector, time, time, time,
                                 [this](VirtualKey key) { return hook.modifier_physically_down(key); },
                                 [this](platform::Hwnd window) { return engine.refuses_our_keys(window); }}};
  // What the hook's own hotkeys opened.
  std::atomic<int> history_opened{0};
  std::atomic<int> captures_started{0};
  HookHotkeyActions actions{[this] { ++history_opened; }, [this] { ++captures_started; }};
};

struct AltRow {
  std::string name;
  std::string text;
  std::u16string clipboard;
  std::vector<VirtualKey> letters;  // pressed one after another while left Alt is held
  std::string expected_text;
  std::u16string expected_clipboard;
};

TEST_F(KeyRemapsOnDesktop, AltWithALetterWorksAsCtrlWithItAndNeverOpensTheMenu) {
  const std::vector<AltRow> rows{
      {"SelectAllThenCopy", "hello", u"", {'A', 'C'}, "hello", u"hello"},
      // Alt stays down over all four: each one is a shortcut, none a letter.
      {"CutThenPasteTwiceUnderOneAlt", "abc", u"", {'A', 'X', 'V', 'V'}, "abcabc", u"abc"},
      {"PasteAppendsTheClipboard", "x", u"yz", {'V'}, "xyz", u"yz"},
      {"UndoTakesBackThePaste", "x", u"yz", {'V', 'Z'}, "x", u"yz"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    sim::SimWindow& editor = desktop.open_window();
    editor.set_text(row.text);
    desktop.set_clipboard_text(row.clipboard);
    hold(vk::lmenu);
    for (const VirtualKey letter : row.letters) tap(letter);
    let_go(vk::lmenu);
    finish();
    EXPECT_EQ(editor.text(), row.expected_text);
    EXPECT_EQ(desktop.clipboard_text(), row.expected_clipboard);
    EXPECT_EQ(editor.menu_activations(), 0);
    expect_no_modifier_down();
    for (const VirtualKey letter : row.letters) EXPECT_EQ(desktop.get_async_key_state(letter) & 0x8000U, 0U);
    desktop.close_window(editor);
  }
}

// The shortcut is typed by the worker a moment after the key that asked for
// it; keys pressed in that moment wait and land after it, in their order,
// and keys pressed under the same Alt are still shortcuts.
TEST_F(KeyRemapsOnDesktop, KeysPressedAtOnceAfterAnAltRemapLandAfterItsShortcut) {
  struct Row {
    std::string name;
    std::string text;
    std::vector<std::pair<VirtualKey, bool>> keys;  // (key, released?) with no time between them
    std::string expected_text;
    std::u16string expected_clipboard;
  };
  const std::vector<Row> rows{
      {"SelectAllThenTypeReplacesTheText",
       "hello",
       {{vk::lmenu, false}, {'A', false}, {'A', true}, {vk::lmenu, true}, {'X', false}, {'X', true}},
       "x",
       u""},
      {"CopyThenPasteUnderOneAltReleasedAtOnce",
       "ab",
       {{vk::lmenu, false},
        {'A', false},
        {'C', false},
        {'A', true},
        {'C', true},
        {'V', false},
        {'V', true},
        {'V', false},
        {'V', true},
        {vk::lmenu, true},
        {'B', false},
        {'B', true}},
       "ababb",
       u"ab"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    sim::SimWindow& editor = desktop.open_window();
    editor.set_text(row.text);
    desktop.set_clipboard_text(u"");
    for (const auto& [key, released] : row.keys) {
      if (released) {
        desktop.release(key);
      } else {
        desktop.press(key);
      }
    }
    finish();
    EXPECT_EQ(editor.text(), row.expected_text);
    EXPECT_EQ(desktop.clipboard_text(), row.expected_clipboard);
    EXPECT_EQ(editor.menu_activations(), 0);
    expect_no_modifier_down();
    desktop.close_window(editor);
  }
}

// A window of a higher integrity level refuses the shortcut and every key
// the program would send again: the keys typed right after the remap are not
// held for it, so none is lost and Alt is let go of where the user let go.
TEST_F(KeyRemapsOnDesktop, KeysTypedRightAfterAnAltRemapInAWindowRefusingInjectedKeysAreKept) {
  // The engine learns which windows take our keys.
  apply([](config::GeneralConfig&) {});
  sim::SimWindow& admin = desktop.open_window({.elevated = true});
  admin.set_text("hello");
  for (const auto& [key, released] : std::vector<std::pair<VirtualKey, bool>>{
           {vk::lmenu, false}, {'A', false}, {'A', true}, {vk::lmenu, true}, {'X', false}, {'X', true}}) {
    if (released) {
      desktop.release(key);
    } else {
      desktop.press(key);
    }
  }
  finish();
  EXPECT_EQ(admin.text(), "hellox");
  expect_no_modifier_down();
}

TEST_F(KeyRemapsOnDesktop, AltVInATerminalThatPastesWithShiftInsertUsesIt) {
  sim::SimWindow& shell = desktop.open_window({.title = "host", .image_path = "C:\\Tools\\XShell7.exe"});
  desktop.set_clipboard_text(u"ls");
  hold(vk::lmenu);
  tap('V');
  let_go(vk::lmenu);
  finish();
  EXPECT_EQ(shell.text(), "ls");
  const auto downs = injected_downs();
  EXPECT_NE(std::ranges::find(downs, vk::insert), downs.end());
  EXPECT_EQ(std::ranges::find(downs, VirtualKey{'V'}), downs.end());
  expect_no_modifier_down();
}

// The remap types Ctrl+F4 from Alt+W; the user's own F4 afterwards is theirs.
TEST_F(KeyRemapsOnDesktop, ATargetOtherThanTheSourceKeyLeavesTheUsersLaterTargetKeyAlone) {
  apply_remaps([](config::GeneralConfig& g) { g.key_replacements = {alt_rule("W", "f4")}; });
  desktop.open_window();
  hold(vk::lmenu);
  tap('W');
  let_go(vk::lmenu);
  finish();
  const auto downs = injected_downs();
  const std::vector<VirtualKey> ctrl_f4{vk::control, vk::f4};
  EXPECT_NE(std::ranges::search(downs, ctrl_f4).begin(), downs.end());
  EXPECT_EQ(desktop.get_async_key_state('W') & 0x8000U, 0U);
  const std::size_t swallowed = desktop.swallowed_events();
  hold(vk::f4);
  let_go(vk::f4);
  EXPECT_EQ(desktop.swallowed_events(), swallowed);
  EXPECT_EQ(desktop.get_async_key_state(vk::f4) & 0x8000U, 0U);
}

TEST_F(KeyRemapsOnDesktop, OnlyTheLeftAltAloneRemapsAndTheSwitchesTurnItOff) {
  struct Row {
    std::string name;
    std::function<void(config::GeneralConfig&)> settings;
    std::vector<VirtualKey> held;
  };
  const std::vector<Row> rows{
      {"RightAlt", [](config::GeneralConfig&) {}, {vk::rmenu}},
      {"LeftAltWithShift", [](config::GeneralConfig&) {}, {vk::lmenu, vk::lshift}},
      {"MacRemapsOff", [](config::GeneralConfig& g) { g.mac_hotkeys_enabled = false; }, {vk::lmenu}},
      {"AllRemapsOff", [](config::GeneralConfig& g) { g.remap_hotkeys_enabled = false; }, {vk::lmenu}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    apply_remaps(row.settings);
    sim::SimWindow& editor = desktop.open_window();
    editor.set_text("keep");
    desktop.clear_send_input_calls();
    for (const VirtualKey key : row.held) hold(key);
    tap('A');
    for (const VirtualKey key : row.held) let_go(key);
    finish();
    EXPECT_TRUE(injected_downs().empty());
    EXPECT_EQ(editor.selected_text(), "");
    desktop.close_window(editor);
  }
}

TEST_F(KeyRemapsOnDesktop, CapsLockIsHeldOffAndASettingsChangeTakesEffectAtTheNextKey) {
  desktop.open_window();
  const auto caps_on = [&] { return (desktop.get_key_state(vk::capital) & 1U) != 0; };
  apply_remaps([](config::GeneralConfig& g) { g.force_capslock_off_enabled = false; });
  tap(vk::capital);
  ASSERT_TRUE(caps_on());
  apply_remaps([](config::GeneralConfig&) {});
  tap(vk::capital);
  finish();
  EXPECT_FALSE(caps_on());
  tap(vk::capital);
  finish();
  EXPECT_FALSE(caps_on());
}

TEST_F(KeyRemapsOnDesktop, CtrlWinAndWinChordsBecomeTheirShortcuts) {
  struct Row {
    std::string name;
    std::vector<VirtualKey> held;
    VirtualKey key;
    Millis held_for;
    std::vector<VirtualKey> expected_downs;
  };
  const std::vector<Row> rows{
      {"CtrlWinMIsWinK", {vk::lcontrol, vk::lwin}, 'M', Millis(0), {vk::lwin, 'K'}},
      {"CtrlWinF4IsAltF4", {vk::lcontrol, vk::lwin}, vk::f4, Millis(0), {vk::menu, vk::f4}},
      {"CtrlWinTabHeldOpensTheMenuKey", {vk::lcontrol, vk::lwin}, vk::tab, Millis(400), {vk::apps}},
      {"CtrlWinTabTappedIsATab", {vk::lcontrol, vk::lwin}, vk::tab, Millis(0), {vk::tab}},
      {"WinPeriodIsTheEmojiPanel", {vk::lwin}, 0xBE, Millis(0), {vk::lwin, 0xBE}},
      {"WinTabIsAltTab", {vk::rwin}, vk::tab, Millis(0), {vk::menu, vk::tab}},
  };
  desktop.open_window();
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    desktop.clear_send_input_calls();
    for (const VirtualKey key : row.held) hold(key);
    hold(row.key);
    desktop.advance(row.held_for);
    let_go(row.key);
    for (const VirtualKey key : row.held) let_go(key);
    finish();
    EXPECT_EQ(injected_downs(), row.expected_downs);
    EXPECT_EQ(desktop.get_async_key_state(row.key) & 0x8000U, 0U);
    expect_no_modifier_down();
  }
}

// A chord goes out as separate events with pauses between them; a letter
// typed at once after the shortcut waits for it instead of landing between
// its Alt down and up, where it would be a menu key and lost.
TEST_F(KeyRemapsOnDesktop, KeysTypedWhileAChordIsTypedLandAfterIt) {
  struct Row {
    std::string name;
    std::vector<VirtualKey> held;
    VirtualKey key;
  };
  const std::vector<Row> rows{
      {"WinTabThenALetter", {vk::lwin}, vk::tab},
      {"CtrlWinF4ThenALetter", {vk::lcontrol, vk::lwin}, vk::f4},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    sim::SimWindow& editor = desktop.open_window();
    for (const VirtualKey key : row.held) hold(key);
    // From here on no time passes between the user's keys.
    desktop.press(row.key);
    desktop.release(row.key);
    for (const VirtualKey key : row.held) desktop.release(key);
    desktop.press('B');
    desktop.release('B');
    finish();
    EXPECT_EQ(editor.text(), "b");
    EXPECT_EQ(editor.menu_activations(), 0);
    expect_no_modifier_down();
    desktop.close_window(editor);
  }
}

TEST_F(KeyRemapsOnDesktop, CtrlWinDOpensTheBrowsersMenuOnlyInTheBrowser) {
  desktop.open_window({.title = "New Tab", .image_path = "C:\\Program Files\\Google\\Chrome\\chrome.EXE"});
  hold(vk::lcontrol);
  hold(vk::lwin);
  tap('D');
  let_go(vk::lwin);
  let_go(vk::lcontrol);
  finish();
  EXPECT_EQ(right_clicks(), 1U);
  EXPECT_EQ(injected_downs(), (std::vector<VirtualKey>{'T', 'C'}));

  // Anywhere else the system gets the user's own shortcut.
  desktop.open_window();
  desktop.clear_send_input_calls();
  hold(vk::lcontrol);
  hold(vk::lwin);
  tap('D');
  let_go(vk::lwin);
  let_go(vk::lcontrol);
  finish();
  EXPECT_EQ(right_clicks(), 0U);
  EXPECT_EQ(injected_downs(), (std::vector<VirtualKey>{'D'}));

  // While the hook owns the Win key the system never saw Win go down: the
  // key goes on as Win+D, as any Win chord does then, not as Ctrl+D.
  remaps.set_clipboard_hotkey_registered(false);
  desktop.clear_send_input_calls();
  hold(vk::lcontrol);
  hold(vk::lwin);
  tap('D');
  let_go(vk::lwin);
  let_go(vk::lcontrol);
  finish();
  EXPECT_EQ(right_clicks(), 0U);
  EXPECT_EQ(injected_downs(), (std::vector<VirtualKey>{vk::lwin, 'D'}));
  expect_no_modifier_down();
}

TEST_F(KeyRemapsOnDesktop, CtrlAltShiftBackspaceLetsGoOfEveryModifierOnlyWithTheWatchdogOn) {
  desktop.open_window();
  for (const bool watchdog : {true, false}) {
    SCOPED_TRACE(watchdog);
    apply_remaps([&](config::GeneralConfig& g) { g.modifier_watchdog_enabled = watchdog; });
    desktop.clear_send_input_calls();
    const std::size_t swallowed = desktop.swallowed_events();
    hold(vk::lcontrol);
    hold(vk::lmenu);
    hold(vk::lshift);
    hold(vk::back);
    EXPECT_EQ(desktop.swallowed_events() - swallowed, watchdog ? 1U : 0U);
    std::size_t released = 0;
    for (const auto& key : injected()) released += key.extra_info == input::OWN_INPUT_MARKER ? 1U : 0U;
    EXPECT_EQ(released, watchdog ? input::kModifierReleaseOrder.size() : 0U);
    let_go(vk::back);
    let_go(vk::lshift);
    let_go(vk::lmenu);
    let_go(vk::lcontrol);
    finish();
  }
}

TEST_F(KeyRemapsOnDesktop, WhenTheHookOwnsTheWinKeyALoneWinIsOneTapAndWinWithAKeyIsThatChord) {
  remaps.set_clipboard_hotkey_registered(false);
  desktop.open_window();
  tap(vk::lwin);
  finish();
  EXPECT_EQ(injected_downs(), (std::vector<VirtualKey>{vk::lwin}));

  desktop.clear_send_input_calls();
  hold(vk::lwin);
  tap('E');
  let_go(vk::lwin);
  finish();
  EXPECT_EQ(injected_downs(), (std::vector<VirtualKey>{vk::lwin, 'E'}));
  expect_no_modifier_down();

  // Registered after all: the Win key is the system's again.
  remaps.set_clipboard_hotkey_registered(true);
  desktop.clear_send_input_calls();
  tap(vk::lwin);
  finish();
  EXPECT_TRUE(injected_downs().empty());
}

// The rules look at every key; a plain letter, also one the Alt remaps know
// by its key, must still go through without an allocation.
TEST_F(KeyRemapsOnDesktop, PlainLettersAllocateNothingWithTheRulesInTheChain) {
  apply([](config::GeneralConfig&) {});  // the engine on, as users have it
  desktop.open_window();
  const platform::KeyboardHookEvent letter{'C', 46, 0, 0, 0};
  (void)hook.proc(0, platform::wm::keydown, &letter);
  (void)hook.proc(0, platform::wm::keyup, &letter);
  speech::testing::AllocationCounter::start();
  for (int i = 0; i < 100; ++i) {
    (void)hook.proc(0, platform::wm::keydown, &letter);
    (void)hook.proc(0, platform::wm::keyup, &letter);
  }
  EXPECT_EQ(speech::testing::AllocationCounter::stop(), 0U);
  EXPECT_TRUE(injected().empty());
}

// Held keys repeat: Alt+V held pastes while held, as Ctrl+V would, but never
// types a "v", never piles up more pastes than key-downs, and its key-up
// never reaches the application.
TEST_F(KeyRemapsOnDesktop, AnAutoRepeatedRemapNeverTypesTheLetter) {
  sim::SimWindow& editor = desktop.open_window();
  desktop.set_clipboard_text(u"p");
  hold(vk::lmenu);
  hold('V');
  for (int i = 0; i < 5; ++i) {
    desktop.press('V');
    desktop.advance(Millis(33));
  }
  let_go('V');
  let_go(vk::lmenu);
  finish();
  const std::string text = editor.text();
  EXPECT_GE(text.size(), 1U);
  EXPECT_LE(text.size(), 6U);
  EXPECT_EQ(text.find_first_not_of('p'), std::string::npos) << text;
  EXPECT_EQ(editor.menu_activations(), 0);
  expect_no_modifier_down();
}

// The system often refuses to register Win+C (the shell owns it): the hook
// then serves it, opens the history once per press and gives the system
// neither the C nor a Win tap nor Win+C.
TEST_F(KeyRemapsOnDesktop, WhenTheSystemRefusesWinCTheHookOpensTheHistoryAndWindowsGetsNothing) {
  remaps.set_clipboard_hotkey_registered(false);
  sim::SimWindow& editor = desktop.open_window();
  editor.set_text("x");
  hold(vk::lwin);
  hold('C');
  desktop.press('C');  // auto-repeat
  desktop.advance(Millis(60));
  let_go('C');
  let_go(vk::lwin);
  finish();
  EXPECT_EQ(history_opened.load(), 1);
  EXPECT_TRUE(injected_downs().empty());
  EXPECT_EQ(editor.text(), "x");
  EXPECT_EQ(desktop.get_async_key_state('C') & 0x8000U, 0U);
  expect_no_modifier_down();

  // A lone Win press afterwards is still the Start menu.
  desktop.clear_send_input_calls();
  tap(vk::lwin);
  finish();
  EXPECT_EQ(injected_downs(), (std::vector<VirtualKey>{vk::lwin}));
  EXPECT_EQ(history_opened.load(), 1);
}

// Any other clipboard-history chord the system refused is recognised by the
// hook: the chord's keys are swallowed and the history opens once.
TEST_F(KeyRemapsOnDesktop, AClipboardHotkeyTheSystemRefusedIsServedByTheHook) {
  apply_remaps([](config::GeneralConfig& g) {
    g.clipboard_history_hotkey_win = false;
    g.clipboard_history_hotkey_ctrl = true;
    g.clipboard_history_hotkey_shift = true;
    g.clipboard_history_hotkey_vk = 'H';
  });
  sim::SimWindow& editor = desktop.open_window();
  for (const bool registered : {false, true}) {
    SCOPED_TRACE(registered ? "registered" : "refused");
    remaps.set_clipboard_hotkey_registered(registered);
    history_opened = 0;
    const std::size_t swallowed = desktop.swallowed_events();
    hold(vk::lcontrol);
    hold(vk::lshift);
    tap('H');
    let_go(vk::lshift);
    let_go(vk::lcontrol);
    finish();
    // Registered, the system's hotkey serves it and the hook leaves it alone.
    EXPECT_EQ(history_opened.load(), registered ? 0 : 1);
    EXPECT_EQ(desktop.swallowed_events() - swallowed, registered ? 0U : 2U);
    EXPECT_EQ(editor.text(), "");
    expect_no_modifier_down();
  }
}

// The screenshot hotkey is matched in the hook, also one given by the key's
// position (a scan code), which the system cannot register.
TEST_F(KeyRemapsOnDesktop, TheScreenshotHotkeyIsMatchedInTheHookAlsoByPosition) {
  struct Row {
    std::string name;
    std::function<void(config::GeneralConfig&)> settings;
    std::vector<VirtualKey> held;
    VirtualKey key;
    int expected_captures;
  };
  const std::vector<Row> rows{
      {"PrintScreen", [](config::GeneralConfig&) {}, {}, vk::snapshot, 1},
      {"CtrlShiftAByPosition",
       [](config::GeneralConfig& g) {
         g.screenshot_hotkey_ctrl = true;
         g.screenshot_hotkey_shift = true;
         g.screenshot_hotkey_vk = 0;
         g.screenshot_hotkey_scan_code = 30;
       },
       {vk::lcontrol, vk::lshift},
       'A',
       1},
      {"ScreenshotsOff", [](config::GeneralConfig& g) { g.screenshots_enabled = false; }, {}, vk::snapshot, 0},
  };
  sim::SimWindow& editor = desktop.open_window();
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    apply_remaps(row.settings);
    captures_started = 0;
    for (const VirtualKey key : row.held) hold(key);
    hold(row.key);
    desktop.press(row.key);  // auto-repeat starts nothing more
    let_go(row.key);
    for (const VirtualKey key : row.held) let_go(key);
    finish();
    EXPECT_EQ(captures_started.load(), row.expected_captures);
    EXPECT_EQ(editor.text(), "");
    expect_no_modifier_down();
  }
}

// The hook misses key-ups in ordinary use (the lock screen, Ctrl+Alt+Del, a
// consent prompt, an elevated window in front). A modifier the system
// reports up must not go on turning the user's letters into shortcuts.
TEST_F(KeyRemapsOnDesktop, AModifierReleasedWhereTheHookCannotSeeItNoLongerCountsAsHeld) {
  struct Row {
    std::string name;
    VirtualKey modifier;
    std::string typed;
    std::string expected_text;
  };
  const std::vector<Row> rows{
      // Alt+F, Alt+A, Alt+X would select everything and cut it.
      {"LeftAltRemapsNoLetter", vk::lmenu, "fax", "hello fax"},
      {"WinMakesNoTabAltTab", vk::lwin, "\t", "hello \t"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    sim::SimWindow& editor = desktop.open_window();
    editor.set_text("hello ");
    desktop.set_clipboard_text(u"kept");
    desktop.clear_send_input_calls();
    hold(row.modifier);
    desktop.release_unseen(row.modifier);
    desktop.advance(Millis(200));
    for (const char c : row.typed) tap(c == '\t' ? vk::tab : static_cast<VirtualKey>(c - 'a' + 'A'));
    finish();
    EXPECT_EQ(editor.text(), row.expected_text);
    EXPECT_EQ(desktop.clipboard_text(), u"kept");
    EXPECT_TRUE(injected_downs().empty());
    desktop.close_window(editor);
  }
}

// A remap types Ctrl shortcuts and the menu suppression (Ctrl down, Alt up,
// Ctrl up) on its worker. A letter typed in that moment waits for it: it
// never lands inside the sequence as Ctrl+letter.
TEST_F(KeyRemapsOnDesktop, ALetterTypedRightAfterLettingGoOfAltAfterARemapIsALetter) {
  for (const bool engine_on : {false, true}) {
    apply([&](config::GeneralConfig& g) { g.auto_layout_switch_enabled = engine_on; });
    for (int delay = 0; delay <= 10; ++delay) {
      SCOPED_TRACE(std::to_string(delay) + " ms, engine " + (engine_on ? "on" : "off"));
      sim::SimWindow& editor = desktop.open_window();
      editor.set_text("hello ");
      desktop.set_clipboard_text(u"#");
      hold(vk::lmenu);
      tap('V');
      desktop.release(vk::lmenu);
      desktop.advance(Millis(delay));
      desktop.press('A');
      desktop.advance(Millis(delay / 2));
      desktop.release('A');
      desktop.press('B');
      desktop.release('B');
      finish();
      EXPECT_EQ(editor.text(), "hello #ab");
      EXPECT_EQ(editor.menu_activations(), 0);
      expect_no_modifier_down();
      desktop.close_window(editor);
    }
  }
}

// Random typing with remapped pastes and settings changes in between, at
// random pauses of virtual time, with the engine off and on: every letter
// arrives once and in order, and every paste lands where it was asked for.
// Letters often follow the release of Alt within 10 ms, as fast typists do.
// Each run takes the next seed, so --gtest_repeat tries new timings; the
// seed is in the failure message.
TEST_F(KeyRemapsOnDesktop, RandomTypingWithRemapsLosesDuplicatesAndReordersNothing) {
  const std::uint32_t seed = seed_for_run(20261217U);
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  const std::string letters = "abcfvx";
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE(round);
    const bool engine_on = round % 2 == 1;
    apply_remaps([&](config::GeneralConfig& g) { g.auto_layout_switch_enabled = engine_on; });
    sim::SimWindow& editor = desktop.open_window();
    desktop.set_clipboard_text(u"#");
    std::string expected;
    bool mac_on = true;
    for (int action = 0; action < 40; ++action) {
      const int what = std::uniform_int_distribution<int>(0, 9)(random);
      // Keys may follow a shortcut at once: what comes after it must land
      // after it.
      Millis pause(std::uniform_int_distribution<int>(0, 160)(random));
      if (what < 6) {
        const char letter = letters[std::uniform_int_distribution<std::size_t>(0, letters.size() - 1)(random)];
        const auto key = static_cast<VirtualKey>(letter - 'a' + 'A');
        desktop.press(key);
        desktop.advance(pause / 3);
        desktop.release(key);
        expected += letter;
      } else if (what < 9) {
        const int pastes = std::uniform_int_distribution<int>(1, 3)(random);
        desktop.press(vk::lmenu);
        for (int i = 0; i < pastes; ++i) {
          desktop.advance(pause / 4);
          desktop.press('V');
          desktop.advance(pause / 4);
          desktop.release('V');
          desktop.advance(pause);
        }
        desktop.release(vk::lmenu);
        // With the Alt remaps off, Alt+V goes to the menu and types nothing.
        if (mac_on) expected += std::string(static_cast<std::size_t>(pastes), '#');
        if (std::uniform_int_distribution<int>(0, 1)(random) == 0) {
          pause = Millis(std::uniform_int_distribution<int>(0, 10)(random));
        }
      } else {
        // A change made in the settings window, not while a shortcut's keys
        // are still on their way: the keys already typed keep the rules they
        // were typed under.
        desktop.advance(Millis(300));
        mac_on = !mac_on;
        apply_remaps([&](config::GeneralConfig& g) {
          g.auto_layout_switch_enabled = engine_on;
          g.mac_hotkeys_enabled = mac_on;
        });
      }
      desktop.advance(pause);
    }
    finish();
    EXPECT_EQ(editor.text(), expected);
    expect_no_modifier_down();
    desktop.close_window(editor);
  }
  apply_remaps([](config::GeneralConfig&) {});
}

}  // namespace
}  // namespace velutrin::keyboard_hook::testing
