// Judging the hooks from their heartbeats, the message the settings page
// shows, and the snapshot as the pages read it.
#include "hook_monitor/hook_health.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "localization/messages.h"

namespace velutrin::hook_monitor {
namespace {

namespace l10n = localization;
using std::chrono::milliseconds;

HookBeat beat(bool installed, std::uint32_t silence, std::optional<Millis> running = std::nullopt) {
  return {installed, silence, 7, running};
}

constexpr std::uint64_t kNow = 1'700'000'000'000ULL;

SlowHookCallback slow_call(bool hung, std::uint64_t age_ms) {
  return {"keyboard", 250, "Report - Mail", "mail.exe", hung, kNow - age_ms};
}

struct HealthRow {
  std::string name;
  HookBeat keyboard;
  HookBeat mouse;
  std::uint64_t idle;
  std::optional<SlowHookCallback> slow;
  Health expected;
  // The message, built by the same builders in the same language.
  std::function<std::string(std::string_view language)> message;
};

class HealthTable : public ::testing::TestWithParam<HealthRow> {};

TEST_P(HealthTable, JudgesAndExplains) {
  const HealthRow& row = GetParam();
  for (const std::string_view language : {"en", "ru"}) {
    SCOPED_TRACE(language);
    const HookStatus status = build_hook_status(row.keyboard, row.mouse, row.idle, row.slow, kNow, language);
    EXPECT_EQ((Health{status.keyboard_healthy, status.mouse_healthy}), row.expected);
    EXPECT_EQ(status.message, row.message(language));
  }
}

const auto slowed = [](bool hung) {
  return [hung](std::string_view language) {
    using l10n::HookKind;
    return hung ? l10n::format_hook_slow_warning_message(language, "Report - Mail", "mail.exe", HookKind::keyboard, 250)
                : l10n::format_hook_slowed_notice_message(language, "Report - Mail", "mail.exe", HookKind::keyboard, 250);
  };
};

INSTANTIATE_TEST_SUITE_P(
    Rows, HealthTable,
    ::testing::Values(
        HealthRow{"IdleForTenMinutes", beat(true, 600000), beat(true, 600000), 600000, {}, {true, true},
                  [](auto language) { return l10n::format_hooks_healthy_idle_message(language); }},
        HealthRow{"TypingWhileBothAreSilent", beat(true, 6000), beat(true, 6000), 100, {}, {false, false},
                  [](auto language) { return l10n::format_hook_silent_while_active_message(language, false, false); }},
        HealthRow{"MovingTheMouseKeepsASilentKeyboardHealthy", beat(true, 6000), beat(true, 10), 100, {}, {true, true},
                  [](auto language) { return l10n::format_hooks_healthy_message(language); }},
        HealthRow{"MouseMissingComesFirst", beat(true, 6000), beat(false, 0), 100, {}, {false, false},
                  [](auto language) { return l10n::format_mouse_hook_missing_message(language); }},
        HealthRow{"KeyboardMissing", beat(false, 0), beat(true, 10), 100, {}, {false, true},
                  [](auto language) { return l10n::format_keyboard_hook_missing_message(language); }},
        HealthRow{"BothMissing", beat(false, 0), beat(false, 0), 100, {}, {false, false},
                  [](auto language) { return l10n::format_hooks_missing_message(language); }},
        HealthRow{"JustUnderFiveSecondsIsNotSilent", beat(true, 4999), beat(true, 4999), 0, {}, {true, true},
                  [](auto language) { return l10n::format_hooks_healthy_message(language); }},
        HealthRow{"IdleOverThreeSecondsIsNotActive", beat(true, 9000), beat(true, 9000), 3001, {}, {true, true},
                  [](auto language) { return l10n::format_hooks_healthy_message(language); }},
        HealthRow{"NoLastInputMeansIdle", beat(true, 9000), beat(true, 9000),
                  std::numeric_limits<std::uint64_t>::max(), {}, {true, true},
                  [](auto language) { return l10n::format_hooks_healthy_idle_message(language); }},
        HealthRow{"RecentSlowCallColoursTheHealthyMessage", beat(true, 10), beat(true, 10), 100, slow_call(false, 5000),
                  {true, true}, slowed(false)},
        HealthRow{"RecentSlowCallInAHungWindowWarns", beat(true, 10), beat(true, 10), 100, slow_call(true, 9999),
                  {true, true}, slowed(true)},
        HealthRow{"ASlowCallElevenSecondsAgoIsForgottenWhileHealthy", beat(true, 10), beat(true, 10), 100,
                  slow_call(false, 11000), {true, true},
                  [](auto language) { return l10n::format_hooks_healthy_message(language); }},
        HealthRow{"AnOldSlowCallStillExplainsASilentHook", beat(true, 6000), beat(true, 6000), 100,
                  slow_call(false, 600000), {false, false},
                  [](auto language) {
                    return l10n::format_hook_silent_after_slow_callback_message(language, false, false,
                                                                                "Report - Mail", "mail.exe", 250);
                  }},
        HealthRow{"AHungWindowExplainsASilentHook", beat(true, 6000), beat(true, 6000), 100, slow_call(true, 60000),
                  {false, false},
                  [](auto language) {
                    return l10n::format_hook_hung_message(language, false, false, "Report - Mail", "mail.exe", 250);
                  }},
        // A call running for seconds holds the hook thread: the system has
        // dropped the hook, whatever the heartbeat said before.
        HealthRow{"ACallRunningForSecondsIsALostHook", beat(true, 10, milliseconds(6000)), beat(true, 10), 100000, {},
                  {false, true},
                  [](auto language) { return l10n::format_hook_silent_while_active_message(language, false, true); }},
        HealthRow{"AShortCallInProgressIsFine", beat(true, 10, milliseconds(30)), beat(true, 10), 100, {},
                  {true, true}, [](auto language) { return l10n::format_hooks_healthy_message(language); }}),
    [](const auto& row) { return row.param.name; });

TEST(HookStatus, HooksThatDoNotSeeTheUserSayTheKeyboardHookIsNotAvailable) {
  // The Linux build's hooks are the simulated session's: installed, idle and
  // so "healthy" by their beats, which must not reach the user as health.
  for (const std::string_view language : {"en", "ru", "de", "es"}) {
    const HookStatus status = build_hook_status(beat(true, 10), beat(true, 10), 100000, {}, kNow, language, false);
    EXPECT_EQ(status.message, l10n::format_keyboard_hook_unavailable_message(language)) << language;
    EXPECT_NE(status.message, l10n::format_hooks_healthy_idle_message(language)) << language;
    EXPECT_FALSE(to_json(status)["hooks_available"]) << language;
  }
  EXPECT_NE(l10n::format_keyboard_hook_unavailable_message("en").find("not available on this system"), std::string::npos);
  EXPECT_NE(l10n::format_keyboard_hook_unavailable_message("ru"), l10n::format_keyboard_hook_unavailable_message("en"));
  EXPECT_TRUE(to_json(build_hook_status(beat(true, 10), beat(true, 10), 100, {}, kNow, "en"))["hooks_available"]);
}

// The hook a slow callback held is named in the reader's words, never by the
// record's own English code.
TEST(HookStatus, TheSlowHookIsNamedInTheReadersLanguage) {
  const struct {
    std::string_view language;
    std::string keyboard, mouse;
  } names[] = {{"de", "Tastatur-Hook", "Maus-Hook"},
               {"es", "gancho del teclado", "gancho del ratón"},
               {"ru", "перехватчик клавиатуры", "перехватчик мыши"}};
  for (const auto& [language, keyboard, mouse] : names) {
    for (const bool hung : {false, true}) {
      for (const std::string hook : {"keyboard", "mouse"}) {
        SCOPED_TRACE(std::string(language) + " " + hook + (hung ? " hung" : ""));
        const SlowHookCallback slow{hook, 300, "Report - Mail", "mail.exe", hung, kNow - 1000};
        const std::string message =
            build_hook_status(beat(true, 10), beat(true, 10), 100, slow, kNow, language).message;
        EXPECT_EQ(message.find("keyboard"), std::string::npos) << message;
        EXPECT_EQ(message.find("mouse"), std::string::npos) << message;
        EXPECT_NE(message.find(hook == "mouse" ? mouse : keyboard), std::string::npos) << message;
        EXPECT_NE(message.find("300"), std::string::npos) << message;
      }
    }
  }
}

// Where no window was in front the record's own English placeholders are
// not what a reader of another language sees.
TEST(HookStatus, NoWindowInFrontIsSaidInTheReadersLanguage) {
  const SlowHookCallback slow{"keyboard", 300, std::string(l10n::kNoForegroundWindow), std::string(l10n::kUnknownProgram),
                              false, kNow - 1000};
  for (const std::string_view language : {"de", "es", "ru"}) {
    for (const HookBeat& keyboard : {beat(true, 10), beat(true, 6000)}) {
      const std::string message = build_hook_status(keyboard, beat(true, 6000), 100, slow, kNow, language).message;
      EXPECT_EQ(message.find("no foreground window"), std::string::npos) << message;
      EXPECT_EQ(message.find("unknown"), std::string::npos) << message;
    }
  }
  EXPECT_NE(build_hook_status(beat(true, 10), beat(true, 10), 100, slow, kNow, "en").message.find("(no foreground window)"),
            std::string::npos);
}

// One failing hook is one subject: no language gives it the plural verb the
// pair of hooks takes ("Хук мыши перестали", "Tastatur-Hook reagierten").
TEST(HookStatus, OneFailingHookIsNotGivenAPluralVerb) {
  const struct {
    std::string_view language;
    std::vector<std::string> plural_verbs;
  } languages[] = {{"ru", {"перестали", "отключить их", "переустанавливает их"}},
                   {"es", {"dejaron", "desconectarlos", " los "}},
                   {"de", {"reagierten", "erhielten", "hat sie"}}};
  const HookBeat stuck_keyboard = beat(true, 10, milliseconds(6000));
  for (const auto& [language, plural_verbs] : languages) {
    const std::string messages[] = {
        build_hook_status(stuck_keyboard, beat(true, 10), 100, {}, kNow, language).message,
        build_hook_status(stuck_keyboard, beat(true, 10), 100, slow_call(true, 60000), kNow, language).message,
        build_hook_status(stuck_keyboard, beat(true, 10), 100, slow_call(false, 60000), kNow, language).message,
    };
    for (const std::string& message : messages) {
      for (const std::string& verb : plural_verbs) EXPECT_EQ(message.find(verb), std::string::npos) << message;
    }
  }
}

// Where the hook does not see the user's keys only the desktop's own
// registration serves the correction chord, and it registers Alt with one
// key alone; the page names the chord only where the answer says it is served.
struct CorrectionRow {
  std::string name;
  input::HotkeyParts chord;
  bool hooks_available;
  bool served;
};

class CorrectionHotkeyTable : public ::testing::TestWithParam<CorrectionRow> {};

TEST_P(CorrectionHotkeyTable, TheAnswerSaysWhetherTheChordIsServed) {
  const CorrectionRow& row = GetParam();
  const HookStatus status =
      build_hook_status(beat(true, 10), beat(true, 10), 100, {}, kNow, "en", row.hooks_available, row.chord);
  EXPECT_EQ(status.correction_hotkey_served, row.served);
  EXPECT_EQ(to_json(status)["correction_hotkey_served"], row.served);
}

constexpr input::HotkeyParts kAltN{false, true, false, false, 78, 0};
constexpr input::HotkeyParts kCtrlAltN{true, true, false, false, 78, 0};
constexpr input::HotkeyParts kAltShiftN{false, true, true, false, 78, 0};

INSTANTIATE_TEST_SUITE_P(
    Chords, CorrectionHotkeyTable,
    ::testing::Values(CorrectionRow{"AltNWithHook", kAltN, true, true},
                      CorrectionRow{"AltNWithoutHook", kAltN, false, true},
                      CorrectionRow{"CtrlAltNWithHook", kCtrlAltN, true, true},
                      CorrectionRow{"CtrlAltNWithoutHook", kCtrlAltN, false, false},
                      CorrectionRow{"AltShiftNWithHook", kAltShiftN, true, true},
                      CorrectionRow{"AltShiftNWithoutHook", kAltShiftN, false, false}),
    [](const ::testing::TestParamInfo<CorrectionRow>& row) { return row.param.name; });

// Health and the correction help read what the hotkey thread found: under
// openbox's stock configuration Print is held, so Health no longer says the
// screenshot shortcut works; a taken Alt+N is not named by the help either.
TEST(HookStatus, ShortcutsAreToldAsTheHotkeyThreadFoundThem) {
  using input::DesktopShortcut;
  using input::ShortcutState;
  const input::HotkeyParts print{false, false, false, false, 0x2C, 0};
  const auto found = [&](ShortcutState correction, ShortcutState screenshot) {
    input::ServedShortcuts served;
    served.judged = true;
    served[DesktopShortcut::alt_y] = {ShortcutState::works, {false, true, false, false, 89, 0}};
    served[DesktopShortcut::alt_n] = {correction, kAltN};
    served[DesktopShortcut::clipboard_history] = {ShortcutState::works, {false, false, false, true, 67, 0}};
    served[DesktopShortcut::screenshot] = {screenshot, print};
    return served;
  };
  const struct {
    std::string_view language;
    std::string works;
  } sentences[] = {
      {"en", "Desktop shortcuts that work: editor, text correction, clipboard history."},
      {"ru", "Работают глобальные сочетания клавиш: редактор, исправление текста, история буфера обмена."},
      {"de", "Diese Desktop-Kürzel funktionieren: Editor, Textkorrektur, Zwischenablageverlauf."},
      {"es", "Atajos globales que funcionan: editor, corrección de texto, historial del portapapeles."},
  };
  for (const auto& [language, works] : sentences) {
    const HookStatus status = build_hook_status(beat(true, 10), beat(true, 10), 100, {}, kNow, language, false, kAltN,
                                                found(ShortcutState::works, ShortcutState::taken));
    EXPECT_TRUE(status.message.ends_with(works)) << status.message;
    EXPECT_TRUE(status.correction_hotkey_served);
  }
  const HookStatus none = build_hook_status(beat(true, 10), beat(true, 10), 100, {}, kNow, "en", false, kAltN,
                                            input::ServedShortcuts{.judged = true, .of = {}});
  EXPECT_TRUE(none.message.ends_with("No desktop shortcut works now.")) << none.message;

  const HookStatus taken = build_hook_status(beat(true, 10), beat(true, 10), 100, {}, kNow, "en", false, kAltN,
                                             found(ShortcutState::taken, ShortcutState::works));
  EXPECT_FALSE(taken.correction_hotkey_served) << "the help names no chord Health calls taken";
  EXPECT_EQ(taken.message.find("text correction"), std::string::npos) << taken.message;
  const Json json = to_json(taken);
  EXPECT_EQ(json["shortcuts"]["alt_n"],
            Json::parse(R"({"state":"taken","ctrl":false,"alt":true,"shift":false,"win":false,"vk":78,"scan_code":0})"));
  std::vector<std::string> states;
  for (const auto& [name, entry] : json["shortcuts"].items()) states.push_back(name + " " + entry["state"].get<std::string>());
  EXPECT_EQ(states, (std::vector<std::string>{"alt_y works", "alt_n taken", "clipboard_history works", "screenshot works"}));
  // Where the hook sees the keys a chord the user did not hand to it is taken as well.
  EXPECT_FALSE(build_hook_status(beat(true, 10), beat(true, 10), 100, {}, kNow, "en", true, kAltN,
                                 found(ShortcutState::taken, ShortcutState::works))
                   .correction_hotkey_served);
  // A chord the thread has not judged yet (just changed) goes by its kind.
  EXPECT_FALSE(build_hook_status(beat(true, 10), beat(true, 10), 100, {}, kNow, "en", false, kCtrlAltN,
                                 found(ShortcutState::works, ShortcutState::works))
                   .correction_hotkey_served);
}

TEST(HookStatusJson, FieldsInThePagesOrder) {
  const HookStatus status =
      build_hook_status(beat(true, 12), beat(false, 3), 40, slow_call(true, 0), kNow, "en");
  const Json json = to_json(status);
  std::vector<std::string> keys;
  for (const auto& [key, value] : json.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"keyboard_installed", "mouse_installed", "keyboard_last_event_ms_ago",
                                            "mouse_last_event_ms_ago", "keyboard_event_count", "mouse_event_count",
                                            "keyboard_healthy", "mouse_healthy", "user_idle_ms", "last_slow_callback",
                                            "message", "hooks_available", "correction_hotkey_served"}));
  std::vector<std::string> slow_keys;
  for (const auto& [key, value] : json["last_slow_callback"].items()) slow_keys.push_back(key);
  EXPECT_EQ(slow_keys, (std::vector<std::string>{"hook", "duration_ms", "foreground_title", "foreground_process",
                                                 "was_hung", "at_unix_ms"}));
  EXPECT_EQ(json["keyboard_last_event_ms_ago"], 12);
  EXPECT_EQ(json["last_slow_callback"]["foreground_process"], "mail.exe");
  EXPECT_TRUE(to_json(build_hook_status(beat(true, 1), beat(true, 1), 0, {}, kNow, "en"))["last_slow_callback"].is_null());
}

}  // namespace
}  // namespace velutrin::hook_monitor
