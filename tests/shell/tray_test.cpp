/*
 * Checks how the tray menu is put together and how a tray icon acts on clicks. The menu tests
 * build a menu as plain data from a settings value, sometimes with a verdict on which chords work
 * and what the system serves, and compare labels, ids and states by position. The icon tests drive
 * a fake tray whose clicks reach a real icon object; its outside actions are closures that append
 * a line to one shared log. Comparing that log shows both which action ran and in what order.
 * Settings are read through a closure too, so a test can change them between creating the icon and
 * refreshing it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/build_settings.h"
#include "config/defaults.h"
#include "fake_tray.h"
#include "shell/tray_icon.h"
#include "input/hotkey_label.h"
#include "shell/app_context.h"
#include "shell/tray_menu.h"

namespace velutrin::shell {
namespace {

using platform::TrayIconEvent;
using Kind = platform::TrayMenuItem::Kind;

// Returns a fresh value, so a test can edit its settings without touching another's. The English
// default matters because expected labels are written out in English.
config::AppConfig defaults(std::string language = "en") { return config::default_app_config(std::move(language)); }

// Flattens the menu to one string per entry, keeping positions. A label holds the entry's name,
// then a tab and the shortcut if one is named; separators become "---" so that their place is
// compared as well.
std::vector<std::string> labels(const platform::TrayMenu& menu) {
  std::vector<std::string> out;
  for (const auto& item : menu.items) out.push_back(item.kind == Kind::separator ? "---" : item.label);
  return out;
}

// Fixes the positions the other menu tests index by: 0 editor, 1 clipboard, 2 voice, 3 correction,
// 4 screenshot, 6 touchpad, 8 settings, 9 website, 11 exit. Moving an entry means updating those
// numbers too.
TEST(TrayMenu, DefaultSettingsGiveTheFullMenuWithShortcuts) {
  const auto menu = build_tray_menu(defaults());
  EXPECT_EQ(labels(menu), (std::vector<std::string>{"Editor\tAlt+Y", "Clipboard\tWin+C", "Voice input\tCtrl+Shift",
                                                    "Text correction\tAlt+N", "Region screenshot\tPrint Screen", "---",
                                                    "Touchpad lock", "---", "Settings", "Website", "---", "Exit"}));
  // Ids run parallel to the labels; the three separators at 5, 7 and 10 have empty ids.
  std::vector<std::string> ids;
  for (const auto& item : menu.items) ids.push_back(item.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"work", "history", "voice_input", "text_correction", "screenshot", "",
                                           "touchpad_lock", "", "settings", "website", "", "quit"}));
  EXPECT_EQ(menu.items[6].kind, Kind::check);
  EXPECT_FALSE(menu.items[6].icon.has_value());
  // An icon number is an index into the pictures, not a menu position: the exit entry sits at 11
  // but uses picture 7, since separators and the touchpad entry take none.
  EXPECT_EQ(menu.items[11].icon, 7U);
}

TEST(TrayMenu, WhereTheHookDoesNotSeeTheUserOnlyTheDesktopsShortcutsAreShown) {
  // The Linux build: the dictation chord and any chord only the keyboard hook
  // matches are not served, so no shortcut names them.
  const auto hook_only = [](std::function<void(config::GeneralConfig&)> change) {
    // Settings are made anew on each call, so one row's change cannot leak into the next.
    auto settings = defaults();
    change(settings.general);
    // Just the hook flag is set here; the rest of TrayShortcuts keeps its defaults, so no findings
    // about registered chords are supplied.
    return labels(build_tray_menu(settings, TrayShortcuts{.hook_sees_user_input = false}));
  };
  EXPECT_EQ(hook_only([](auto&) {}),
            (std::vector<std::string>{"Editor\tAlt+Y", "Clipboard\tWin+C", "Voice input", "Text correction\tAlt+N",
                                      "Region screenshot\tPrint Screen", "---", "Touchpad lock", "---", "Settings",
                                      "Website", "---", "Exit"}));
  const struct {
    const char* name;
    std::function<void(config::GeneralConfig&)> change;
    std::size_t index;
    std::string label;
  } cases[] = {
      {"Ctrl+Alt+Y is the hook's", [](auto& g) { g.alt_y_hotkey_ctrl = true; }, 0, "Editor"},
      {"Shift+Alt+N is the hook's", [](auto& g) { g.alt_n_hotkey_shift = true; }, 3, "Text correction"},
      {"a screenshot key by scan code is the hook's", [](auto& g) { g.screenshot_hotkey_scan_code = 0x37; }, 4,
       "Region screenshot"},
      {"a history key by scan code is the hook's", [](auto& g) { g.clipboard_history_hotkey_scan_code = 0x2E; }, 1,
       "Clipboard"},
      {"Ctrl+Shift+S is the desktop's", [](auto& g) {
         // Together the three assignments turn the default Print Screen into Ctrl+Shift+S; leaving
         // one out would test another chord.
         g.screenshot_hotkey_ctrl = true;
         g.screenshot_hotkey_shift = true;
         g.screenshot_hotkey_vk = 'S';
       }, 4, "Region screenshot\tCtrl+Shift+S"},
      {"Alt+K is the desktop's", [](auto& g) { g.alt_y_hotkey_vk = 'K'; }, 0, "Editor\tAlt+K"},
      // The hook remaps switch is locked off here; an old file's "off" does
      // not silence the chord the desktop serves.
      {"Win+C with the hook remaps left off in the file", [](auto& g) { g.remap_hotkeys_enabled = false; }, 1,
       "Clipboard\tWin+C"},
  };
  // The bounds-checked at() throws if a row's index falls outside the menu, instead of reading
  // past its end.
  for (const auto& row : cases) EXPECT_EQ(hook_only(row.change).at(row.index), row.label) << row.name;
  // Where the hook sees the user (Windows) every shortcut is shown, as before.
  auto settings = defaults();
  // The same change as the first row above, where it removed the shortcut; with default
  // TrayShortcuts it is named.
  settings.general.alt_y_hotkey_ctrl = true;
  EXPECT_EQ(labels(build_tray_menu(settings)).at(0), "Editor\tCtrl+Alt+Y");
  EXPECT_EQ(labels(build_tray_menu(settings)).at(2), "Voice input\tCtrl+Shift");
}

TEST(TrayMenu, SettingsDecideShortcutsAndStates) {
  struct Case {
    const char* name;
    std::function<void(config::GeneralConfig&)> change;
    std::size_t index;
    std::string label;
    bool enabled;
  };
  // Rows pair a label with the enabled flag because the two move separately: turning AI hotkeys
  // off drops the shortcut but leaves the entry clickable, while turning screenshots off disables
  // the entry as well.
  const std::vector<Case> cases{
      {"AI hotkeys off", [](auto& g) { g.ai_hotkeys_enabled = false; }, 0, "Editor", true},
      // Alt+N is an AI hotkey too: with them off it does nothing, so it is not named.
      {"AI hotkeys off take correction's chord too", [](auto& g) { g.ai_hotkeys_enabled = false; }, 3,
       "Text correction", true},
      {"remaps off", [](auto& g) { g.remap_hotkeys_enabled = false; }, 1, "Clipboard", true},
      {"voice off keeps its hotkey", [](auto& g) { g.voice_enabled = false; }, 2, "Voice input\tCtrl+Shift", true},
      {"empty dictation hotkey", [](auto& g) {
         // The default dictation chord is these two modifiers with no key, so clearing both leaves
         // nothing to name and the tab goes too.
         g.voice_hotkey_ctrl_enabled = false;
         g.voice_hotkey_shift_enabled = false;
       }, 2, "Voice input", true},
      {"screenshots off", [](auto& g) { g.screenshots_enabled = false; }, 4, "Region screenshot", false},
      {"Russian", [](auto& g) { g.ui_language = "ru"; }, 8, "Настройки", true},
      {"French falls back to English", [](auto& g) { g.ui_language = "fr"; }, 11, "Exit", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto settings = defaults();
    c.change(settings.general);
    const auto menu = build_tray_menu(settings);
    // Plain indexing is unchecked, so a row's index must stay below the menu's 12 entries; the
    // largest used is 11.
    EXPECT_EQ(menu.items[c.index].label, c.label);
    EXPECT_EQ(menu.items[c.index].enabled, c.enabled);
  }
  auto locked = defaults();
  locked.general.block_touchpad = true;
  EXPECT_TRUE(build_tray_menu(locked).items[6].checked);
}

// What the hotkey thread found decides: a chord another program holds (a
// window manager's Print, a tool's Alt+Y) is not named on either system, a
// chord the thread has not judged yet (changed a moment ago) goes by its kind,
// and the other entries stay as they are.
TEST(TrayMenu, AChordAnotherProgramHoldsIsNotNamed) {
  using input::DesktopShortcut;
  using input::ShortcutState;
  // The positional fields are Ctrl, Alt, Shift, Win, virtual-key code and scan code. These four
  // chords equal the default settings, which lets a verdict below be matched to the chord in use.
  const input::HotkeyParts print{false, false, false, false, 0x2C, 0};
  const input::HotkeyParts alt_y{false, true, false, false, 'Y', 0};
  const input::HotkeyParts alt_n{false, true, false, false, 'N', 0};
  const input::HotkeyParts win_c{false, false, false, true, 'C', 0};
  // Pairs each state with the chord it was reached for. Correction's Alt+N is fixed as working, so
  // it serves as the entry that must stay unchanged in every row.
  const auto found = [&](ShortcutState editor, ShortcutState history, ShortcutState screenshot) {
    input::ServedShortcuts served;
    served.judged = true;
    served[DesktopShortcut::alt_y] = {editor, alt_y};
    served[DesktopShortcut::alt_n] = {ShortcutState::works, alt_n};
    served[DesktopShortcut::clipboard_history] = {history, win_c};
    served[DesktopShortcut::screenshot] = {screenshot, print};
    return served;
  };
  const auto works = ShortcutState::works;
  const auto taken = ShortcutState::taken;
  const struct {
    const char* name;
    bool hook;
    input::ServedShortcuts served;
    std::function<void(config::GeneralConfig&)> change;
    std::vector<std::string> shortcuts;  // editor, clipboard, text correction, screenshot
  } cases[] = {
      {"everything registered", false, found(works, works, works), [](auto&) {},
       {"Editor\tAlt+Y", "Clipboard\tWin+C", "Text correction\tAlt+N", "Region screenshot\tPrint Screen"}},
      {"openbox holds Print", false, found(works, works, taken), [](auto&) {},
       {"Editor\tAlt+Y", "Clipboard\tWin+C", "Text correction\tAlt+N", "Region screenshot"}},
      {"another client holds Alt+Y and Win+C", false, found(taken, taken, works), [](auto&) {},
       {"Editor", "Clipboard", "Text correction\tAlt+N", "Region screenshot\tPrint Screen"}},
      // Windows: a chord the user did not hand to the hook stays taken.
      {"taken where the hook sees keys", true, found(taken, works, works), [](auto&) {},
       {"Editor", "Clipboard\tWin+C", "Text correction\tAlt+N", "Region screenshot\tPrint Screen"}},
      {"a new screenshot chord not judged yet goes by its kind", false, found(works, works, taken),
       [](auto& g) {
         // The verdict still says Print Screen is taken, but the settings now ask for
         // Ctrl+Shift+S. The chords differ, so the old verdict must not hide the new shortcut.
         g.screenshot_hotkey_ctrl = true;
         g.screenshot_hotkey_shift = true;
         g.screenshot_hotkey_vk = 'S';
       },
       {"Editor\tAlt+Y", "Clipboard\tWin+C", "Text correction\tAlt+N", "Region screenshot\tCtrl+Shift+S"}},
  };
  for (const auto& row : cases) {
    auto settings = defaults();
    row.change(settings.general);
    const auto menu = labels(build_tray_menu(settings, TrayShortcuts{row.hook, row.served}));
    // Position 2, voice input, is left out because the dictation chord has no place among the
    // judged shortcuts filled in above.
    EXPECT_EQ((std::vector<std::string>{menu.at(0), menu.at(1), menu.at(3), menu.at(4)}), row.shortcuts) << row.name;
  }
}

// The menu names each shortcut exactly as the settings do: a key the
// settings know by its scan code, a key with a name of its own, and a
// dictation chord of a modifier and a key all read alike in both places.
TEST(TrayMenu, ShortcutTextsAreTheSettingsHotkeyLabels) {
  auto settings = defaults();
  auto& g = settings.general;
  g.clipboard_history_hotkey_ctrl = false;
  g.clipboard_history_hotkey_win = true;
  g.clipboard_history_hotkey_vk = 0x14;  // Caps Lock
  g.clipboard_history_hotkey_scan_code = 0;
  g.voice_hotkey_ctrl_enabled = true;
  g.voice_hotkey_shift_enabled = false;
  // A zero key code leaves the scan code as the sole identification of the key.
  g.voice_hotkey_vk = 0;
  g.voice_hotkey_scan_code = 0x2E;  // known only by its position
  g.screenshot_hotkey_ctrl = true;
  g.screenshot_hotkey_vk = 0xA4;  // left Alt
  g.screenshot_hotkey_scan_code = 0x38;
  const auto menu = build_tray_menu(settings);
  // Expected texts come from the settings' own formatter, so this pins agreement between the two
  // places and not a particular wording.
  EXPECT_EQ(menu.items[1].label, "Clipboard\t" + input::format_hotkey_label({false, false, false, true, 0x14, 0}));
  EXPECT_EQ(menu.items[2].label, "Voice input\t" + input::format_hotkey_label({true, false, false, false, 0, 0x2E}));
  EXPECT_EQ(menu.items[4].label,
            "Region screenshot\t" + input::format_hotkey_label({true, false, false, false, 0xA4, 0x38}));
  // The dictation key known only by its scan code is named, not left out.
  EXPECT_NE(menu.items[2].label, "Voice input\tCtrl");
}

// The Website entry opens the site the build names.
TEST(TrayWebsite, IsTheBuildsSiteAddress) {
  const auto context = build_app_context(AssetStore(embedded_pages()));
  // Stops the test on failure, because the next line dereferences the result.
  ASSERT_TRUE(context) << context.error();
  EXPECT_EQ(context->website, "https://" + std::string(build::site_host) + "/");
}

// Gives each test a tray icon wired to recording closures. Members are built in declaration order
// and destroyed in reverse, and the closures point back into the fixture, so the icon has to stay
// last: its initializer calls ports() and takes the tray.
class TrayIconTest : public ::testing::Test {
 protected:
  TrayPorts ports() {
    TrayPorts p;
    // Reads the member when called, so edits made by a test after create are seen at the next menu
    // build.
    p.load_settings = [this] { return settings; };
    p.launch_ui_executable = [this](const std::string& argument) -> Status {
      // Logged before the failure check, so a refused launch still leaves its line in the log.
      done.push_back("launch " + argument);
      if (launch_fails) return fail("The system cannot find the file specified.");
      return ok();
    };
    p.quit_application = [this] { done.emplace_back("quit"); };
    p.website = "https://www.velutrin.test/";
    p.open_in_browser = [this](const std::string& address) -> Status {
      done.push_back("browser " + address);
      return ok();
    };
    p.toggle_touchpad = [this](std::function<void()> finished) {
      done.emplace_back("toggle touchpad");
      // Holds the completion callback instead of calling it, which keeps the toggle running until
      // the test calls touchpad_done.
      touchpad_done = std::move(finished);
    };
    p.spawn_open_window_thread = [this](const std::string& label) { done.push_back("open " + label); };
    return p;
  }

  config::AppConfig settings{defaults()};
  std::vector<std::string> done;
  bool launch_fails{false};
  std::function<void()> touchpad_done;
  testing::FakeTray tray;
  // The picture is 32 by 32 pixels at 4 bytes each, 4096 bytes, all opaque white.
  TrayIcon icon{tray, platform::TrayImage{32, 32, std::vector<std::uint8_t>(32 * 32 * 4, 0xFF)}, ports()};
};

TEST_F(TrayIconTest, RefreshBeforeTheIconExistsSaysSo) {
  EXPECT_EQ(icon.refresh_tray_menu().error(), "tray icon not found");
  tray.refuse_create = true;
  EXPECT_EQ(icon.create().error(), "the notification area is not available");
}

TEST_F(TrayIconTest, MenuEntriesHandTheirRequestToANewLaunch) {
  ASSERT_TRUE(icon.create());
  EXPECT_EQ(tray.spec().id, "velutrin-tray");
  // Seven known ids must give seven log lines in click order, and the unknown last one must add
  // none. Voice input and correction open help windows.
  for (const auto* id : {"work", "history", "settings", "voice_input", "text_correction", "screenshot", "website",
                         "no_such_entry"}) {
    tray.click(id);
  }
  EXPECT_EQ(done, (std::vector<std::string>{"launch --open-window=main", "launch --open-window=history",
                                            "launch --open-window=settings", "launch --open-window=voice_help",
                                            "launch --open-window=text_correction_help",
                                            "launch --start-region-capture", "browser https://www.velutrin.test/"}));
}

TEST_F(TrayIconTest, ExitQuitsEvenWhenTheExecutableCannotStart) {
  ASSERT_TRUE(icon.create());
  launch_fails = true;
  tray.click("quit");
  // Order matters: the launch is tried and logged first, and its failure leads to the direct quit.
  EXPECT_EQ(done, (std::vector<std::string>{"launch --quit-app", "quit"}));
}

TEST_F(TrayIconTest, OnlyAReleasedLeftClickOpensTheEditor) {
  ASSERT_TRUE(icon.create());
  using K = TrayIconEvent::Kind;
  using B = TrayIconEvent::Button;
  // Fields are kind, button and released. Each of the first four events misses in one respect:
  // still pressed, a double click, the right button, a mere move. The fifth alone fits, and it
  // opens the window through the thread closure, not a launch.
  tray.icon({K::click, B::left, false});
  tray.icon({K::double_click, B::left, true});
  tray.icon({K::click, B::right, true});
  tray.icon({K::move, B::left, true});
  tray.icon({K::click, B::left, true});
  EXPECT_EQ(done, (std::vector<std::string>{"open main"}));
}

TEST_F(TrayIconTest, SecondTouchpadClickWhileTheToggleRunsIsDropped) {
  ASSERT_TRUE(icon.create());
  tray.click("touchpad_lock");
  tray.click("touchpad_lock");
  EXPECT_EQ(done, (std::vector<std::string>{"toggle touchpad"}));
  settings.general.block_touchpad = true;
  // Finishing the toggle rebuilds the menu from the settings, so the flag has to change before
  // this call for the check mark to appear.
  touchpad_done();
  EXPECT_TRUE(tray.item("touchpad_lock").checked);
  tray.click("touchpad_lock");
  // Counts two toggles: the first click and the one after completion, showing that finishing lets
  // clicks through again.
  EXPECT_EQ(done.size(), 2U);
}

// Where the system cannot switch the touchpad (the Linux build reaches only
// the simulated Windows device tree) the menu does not offer the switch,
// whatever the user's setting, which stays as it is; one separator is left
// between the shortcuts and the settings.
TEST(TrayMenu, TheTouchpadEntryIsOfferedOnlyWhereTheSystemServesTheBlock) {
  for (const bool blocked : {false, true}) {
    SCOPED_TRACE(blocked ? "blocked in the file" : "not blocked");
    auto settings = defaults();
    settings.general.block_touchpad = blocked;
    const auto served = labels(build_tray_menu(settings, {}, {.touchpad_block = true}));
    const auto unserved = labels(build_tray_menu(settings, {}, {.touchpad_block = false}));
    EXPECT_NE(std::find(served.begin(), served.end(), "Touchpad lock"), served.end());
    EXPECT_EQ(std::find(unserved.begin(), unserved.end(), "Touchpad lock"), unserved.end());
    // The touchpad entry leaves together with one separator, so 12 entries become 10 and Settings
    // moves from 8 to 6.
    ASSERT_EQ(unserved.size(), served.size() - 2);
    EXPECT_EQ(unserved.at(5), "---");
    EXPECT_EQ(unserved.at(6), "Settings");
  }
}

TEST_F(TrayIconTest, TheIconsMenuFollowsWhatTheSystemServes) {
  TrayPorts unserved = ports();
  unserved.served_system.touchpad_block = false;
  // Shares the fixture's fake tray, whose own icon is not created in this test, so the menu
  // examined is this one's.
  TrayIcon linux_icon{tray, platform::TrayImage{32, 32, std::vector<std::uint8_t>(32 * 32 * 4, 0xFF)},
                      std::move(unserved)};
  ASSERT_TRUE(linux_icon.create());
  // The fake throws for an id its menu lacks, which is how absence is checked here.
  EXPECT_THROW((void)tray.item("touchpad_lock"), std::out_of_range);
  settings.general.block_touchpad = true;
  ASSERT_TRUE(linux_icon.refresh_tray_menu());
  EXPECT_THROW((void)tray.item("touchpad_lock"), std::out_of_range);
}

TEST_F(TrayIconTest, RefreshRebuildsFromTheCurrentSettings) {
  ASSERT_TRUE(icon.create());
  // Changed after create has built the menu, so refresh must load the settings again to show the
  // entry disabled.
  settings.general.screenshots_enabled = false;
  ASSERT_TRUE(icon.refresh_tray_menu());
  EXPECT_FALSE(tray.item("screenshot").enabled);
}

}  // namespace
}  // namespace velutrin::shell
