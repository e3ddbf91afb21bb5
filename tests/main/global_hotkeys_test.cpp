// The global hotkey thread on the simulated session, as the program runs it:
// chords pressed in the session reach the actions, settings changes register
// again, a chord another program owns is asked about without losing what
// arrives meanwhile, and quitting releases every chord.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/log.h"
#include "main/global_hotkey_thread.h"
#include "platform/sim/sim_desktop.h"

namespace velutrin::app {
namespace {

namespace vk = platform::vk;
namespace mod = platform::mod;
// Alt+M, a chord no test reserves.
constexpr platform::VirtualKey key_m = 0x4D;

// A key-down as the hook reports it with left Alt alone held.
input::HotkeyParts alt_with(platform::VirtualKey key) { return {false, true, false, false, key, 0}; }

// Every registration call the thread makes, then the session's answer.
class RecordingRegistration final : public platform::HotkeyRegistration {
 public:
  explicit RecordingRegistration(platform::HotkeyRegistration& session) : session_(session) {}
  std::expected<void, platform::OsError> register_hotkey(int id, std::uint32_t modifiers,
                                                         platform::VirtualKey key) override {
    record("register " + std::to_string(id) + " " + std::to_string(modifiers) + " " + std::to_string(key));
    return session_.register_hotkey(id, modifiers, key);
  }
  std::expected<void, platform::OsError> unregister_hotkey(int id) override {
    record("unregister " + std::to_string(id));
    return session_.unregister_hotkey(id);
  }
  std::vector<std::string> take() {
    const std::lock_guard lock(mutex_);
    return std::exchange(calls_, {});
  }

 private:
  void record(std::string call) {
    const std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
  }
  platform::HotkeyRegistration& session_;
  std::mutex mutex_;
  std::vector<std::string> calls_;
};

std::string registration(int id, std::uint32_t modifiers, platform::VirtualKey key) {
  return "register " + std::to_string(id) + " " + std::to_string(modifiers) + " " + std::to_string(key);
}

class GlobalHotkeysTest : public ::testing::Test {
 protected:
  void TearDown() override {
    stop();
  }

  void start() {
    auto thread = hotkeys.start();
    ASSERT_TRUE(thread.has_value());
    hotkey_thread = std::move(*thread);
    desktop.settle();
    ASSERT_NE(hotkeys.thread_id(), 0U);
  }
  void stop() {
    hotkeys.request_end();
    desktop.settle();
    hotkey_thread.join();
  }
  void publish(const std::function<void(GlobalHotkeyState&)>& change, bool tell_thread = true) {
    GlobalHotkeyState state = *published.current();
    change(state);
    published.publish(state);
    if (tell_thread) {
      ASSERT_TRUE(hotkeys.post_hotkeys_changed());
      desktop.settle();
    }
  }
  void chord(std::initializer_list<platform::VirtualKey> modifiers, platform::VirtualKey key) {
    for (const auto modifier : modifiers) desktop.press(modifier);
    desktop.tap(key);
    for (const auto modifier : modifiers) desktop.release(modifier);
    desktop.settle();
  }
  [[nodiscard]] std::vector<sim::MessageBoxRecord> open_boxes() const {
    std::vector<sim::MessageBoxRecord> open;
    for (const auto& box : desktop.message_boxes()) {
      if (box.open) open.push_back(box);
    }
    return open;
  }

  ScopedLogCapture log;
  sim::VirtualTime time;
  sim::SimDesktop desktop{time};
  RecordingRegistration registrations{desktop};
  PublishedHotkeys published;
  std::atomic<bool> suspended{false};
  std::atomic<int> history_opens{0};
  std::atomic<int> captures{0};
  std::atomic<int> editor_actions{0};
  std::atomic<int> corrections{0};
  // What the keyboard hook was last told about the clipboard-history chord.
  std::atomic<int> hook_told_clipboard{-1};
  GlobalHotkeys hotkeys{GlobalHotkeyPorts{
      registrations, desktop, desktop, time, published, suspended, [] { return std::string("en"); },
      GlobalHotkeyActions{[this] { ++history_opens; }, [this] { ++captures; },
                          [this](bool is_alt_n) {
                            ++(is_alt_n ? corrections : editor_actions);
                            return true;
                          },
                          [this](bool registered) { hook_told_clipboard = registered ? 1 : 0; }}}};
  Thread hotkey_thread;
};

TEST_F(GlobalHotkeysTest, DefaultChordsAreRegisteredAndPressesReachTheirActions) {
  start();
  EXPECT_EQ(registrations.take(),
            (std::vector<std::string>{registration(kAltYHotkeyId, mod::alt, vk::key_y),
                                      registration(kAltNHotkeyId, mod::alt, vk::key_n),
                                      registration(kScreenshotHotkeyId, 0, vk::snapshot),
                                      registration(kClipboardHistoryHotkeyId, mod::win, vk::key_c)}));
  EXPECT_TRUE(hotkeys.clipboard_history_hotkey_registered());
  EXPECT_FALSE(hotkeys.alt_y_hook_fallback());
  EXPECT_FALSE(hotkeys.alt_n_hook_fallback());
  EXPECT_TRUE(log.contains("[velutrin] global hotkeys registered"));

  chord({vk::lmenu}, vk::key_y);
  chord({vk::lmenu}, vk::key_n);
  chord({}, vk::snapshot);
  chord({vk::lwin}, vk::key_c);
  EXPECT_EQ(editor_actions.load(), 1);
  EXPECT_EQ(corrections.load(), 1);
  EXPECT_EQ(captures.load(), 1);
  EXPECT_EQ(history_opens.load(), 1);
}

// Which chords a settings record registers, and what it leaves to the hook.
struct PassCase {
  const char* name;
  std::function<void(GlobalHotkeyState&)> change;
  std::vector<std::string> registered;
  bool alt_y_fallback;
  bool clipboard_registered;
  const char* logged;
  bool history_chord_taken{false};
};

class RegistrationPassTest : public GlobalHotkeysTest, public ::testing::WithParamInterface<PassCase> {};

TEST_P(RegistrationPassTest, RegistersWhatTheRecordAllows) {
  const PassCase& c = GetParam();
  publish(c.change, false);
  // The system shell often owns Win+C.
  if (c.history_chord_taken) desktop.reserve_hotkey(mod::win, vk::key_c);
  start();
  EXPECT_EQ(registrations.take(), c.registered);
  EXPECT_EQ(hotkeys.alt_y_hook_fallback(), c.alt_y_fallback);
  EXPECT_FALSE(hotkeys.alt_n_hook_fallback());
  EXPECT_EQ(hotkeys.clipboard_history_hotkey_registered(), c.clipboard_registered);
  EXPECT_EQ(hook_told_clipboard.load(), c.clipboard_registered ? 1 : 0);
  if (*c.logged != '\0') {
    EXPECT_TRUE(log.contains(c.logged));
  }
  EXPECT_TRUE(desktop.message_boxes().empty()) << "no conflict here: nothing to ask";
}

INSTANTIATE_TEST_SUITE_P(
    Records, RegistrationPassTest,
    ::testing::Values(
        PassCase{"ai_off",
                 [](GlobalHotkeyState& s) { s.ai_hotkeys_enabled = false; },
                 {registration(kScreenshotHotkeyId, 0, vk::snapshot),
                  registration(kClipboardHistoryHotkeyId, mod::win, vk::key_c)},
                 false,
                 true,
                 "[velutrin] global hotkeys unregistered"},
        PassCase{"ctrl_alt_y_left_to_the_hook",
                 [](GlobalHotkeyState& s) { s.alt_y.ctrl = true; },
                 {registration(kAltNHotkeyId, mod::alt, vk::key_n),
                  registration(kScreenshotHotkeyId, 0, vk::snapshot),
                  registration(kClipboardHistoryHotkeyId, mod::win, vk::key_c)},
                 true,
                 true,
                 ""},
        PassCase{"screenshot_by_scan_code",
                 [](GlobalHotkeyState& s) { s.screenshot.scan_code = 0x39; },
                 {registration(kAltYHotkeyId, mod::alt, vk::key_y), registration(kAltNHotkeyId, mod::alt, vk::key_n),
                  registration(kClipboardHistoryHotkeyId, mod::win, vk::key_c)},
                 false,
                 true,
                 ""},
        PassCase{"screenshot_with_modifiers",
                 [](GlobalHotkeyState& s) {
                   s.screenshot = {true, false, true, false, vk::f9, 0};
                 },
                 {registration(kAltYHotkeyId, mod::alt, vk::key_y), registration(kAltNHotkeyId, mod::alt, vk::key_n),
                  registration(kScreenshotHotkeyId, mod::control | mod::shift, vk::f9),
                  registration(kClipboardHistoryHotkeyId, mod::win, vk::key_c)},
                 false,
                 true,
                 ""},
        PassCase{"modifier_as_history_key",
                 [](GlobalHotkeyState& s) { s.clipboard_history.vk = vk::lwin; },
                 {registration(kAltYHotkeyId, mod::alt, vk::key_y), registration(kAltNHotkeyId, mod::alt, vk::key_n),
                  registration(kScreenshotHotkeyId, 0, vk::snapshot)},
                 false,
                 false,
                 ""},
        PassCase{"history_off",
                 [](GlobalHotkeyState& s) { s.clipboard_history_enabled = false; },
                 {registration(kAltYHotkeyId, mod::alt, vk::key_y), registration(kAltNHotkeyId, mod::alt, vk::key_n),
                  registration(kScreenshotHotkeyId, 0, vk::snapshot)},
                 false,
                 false,
                 ""},
        PassCase{"history_chord_taken",
                 [](GlobalHotkeyState&) {},
                 {registration(kAltYHotkeyId, mod::alt, vk::key_y), registration(kAltNHotkeyId, mod::alt, vk::key_n),
                  registration(kScreenshotHotkeyId, 0, vk::snapshot),
                  registration(kClipboardHistoryHotkeyId, mod::win, vk::key_c)},
                 false,
                 false,
                 "[velutrin] failed to register clipboard history Win+C hotkey: ",
                 true}),
    [](const auto& test) { return std::string(test.param.name); });

// After each pass the thread tells what every shortcut now is, so the tray,
// Health and the pages show a chord another program holds as taken: on a
// desktop without the keyboard hook (the Linux build, openbox holding Print)
// and on one with it (a chord the user did not hand to the hook).
TEST_F(GlobalHotkeysTest, EachPassTellsWhatEveryShortcutIsNow) {
  using input::DesktopShortcut;
  using input::ShortcutState;
  using S = ShortcutState;
  struct Row {
    const char* name;
    bool hook;
    std::vector<std::pair<std::uint32_t, platform::VirtualKey>> held_elsewhere;
    std::function<void(GlobalHotkeyState&)> change;
    // Alt+Y, Alt+N, clipboard history, screenshot
    std::array<S, 4> states;
  };
  const Row rows[] = {
      {"nothing held, no hook", false, {}, [](auto&) {}, {S::works, S::works, S::works, S::works}},
      {"nothing held, hook", true, {}, [](auto&) {}, {S::works, S::works, S::works, S::works}},
      {"a window manager holds Print", false, {{0, vk::snapshot}}, [](auto&) {},
       {S::works, S::works, S::works, S::taken}},
      {"the hook matches Print itself", true, {{0, vk::snapshot}}, [](auto&) {},
       {S::works, S::works, S::works, S::works}},
      {"another client holds Alt+Y and Win+C", false, {{mod::alt, vk::key_y}, {mod::win, vk::key_c}}, [](auto&) {},
       {S::taken, S::works, S::taken, S::works}},
      {"Alt+N held, the question not answered", true, {{mod::alt, vk::key_n}}, [](auto&) {},
       {S::works, S::taken, S::works, S::works}},
      {"Ctrl+Shift+Y without a hook", false, {}, [](GlobalHotkeyState& s) { s.alt_y = {true, false, true, false, vk::key_y, 0}; },
       {S::unsupported, S::works, S::works, S::works}},
      {"Ctrl+Shift+Y with the hook", true, {}, [](GlobalHotkeyState& s) { s.alt_y = {true, false, true, false, vk::key_y, 0}; },
       {S::works, S::works, S::works, S::works}},
      {"a screenshot key by scan code without a hook", false, {}, [](GlobalHotkeyState& s) { s.screenshot.scan_code = 0x39; },
       {S::works, S::works, S::works, S::unsupported}},
      {"AI hotkeys and screenshots off", false, {{0, vk::snapshot}},
       [](GlobalHotkeyState& s) {
         s.ai_hotkeys_enabled = false;
         s.screenshot_hotkey_enabled = false;
       },
       {S::off, S::off, S::works, S::off}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    sim::VirtualTime row_time;
    sim::SimDesktop row_desktop{row_time};
    for (const auto& [modifiers, key] : row.held_elsewhere) row_desktop.reserve_hotkey(modifiers, key);
    PublishedHotkeys row_published;
    GlobalHotkeyState state;
    row.change(state);
    row_published.publish(state);
    input::ServedShortcutsRecord served;
    std::atomic<int> told{0};
    GlobalHotkeyPorts ports{row_desktop, row_desktop, row_desktop, row_time, row_published, suspended,
                            [] { return std::string("en"); }, GlobalHotkeyActions{}, row.hook, &served};
    ports.actions.served_shortcuts_changed = [&told] { ++told; };
    GlobalHotkeys row_hotkeys{std::move(ports)};
    auto thread = row_hotkeys.start();
    ASSERT_TRUE(thread.has_value());
    row_desktop.settle();
    const input::ServedShortcuts now = served.current();
    EXPECT_TRUE(now.judged);
    EXPECT_EQ(told.load(), 1);
    const std::array<S, 4> found{now[DesktopShortcut::alt_y].state, now[DesktopShortcut::alt_n].state,
                                 now[DesktopShortcut::clipboard_history].state, now[DesktopShortcut::screenshot].state};
    EXPECT_EQ(found, row.states);
    EXPECT_EQ(now[DesktopShortcut::alt_y].chord, state.alt_y) << "the chord judged is the one published";
    // A question asked stays open until quit, which answers it No.
    row_hotkeys.request_end();
    row_desktop.settle();
    thread->join();
  }
}

// The user's Yes hands a taken AI chord to the hook: it works from then on,
// and whatever shows it is told.
TEST_F(GlobalHotkeysTest, ATakenChordTheHookTookOverWorks) {
  desktop.reserve_hotkey(mod::alt, vk::key_n);
  input::ServedShortcutsRecord served;
  std::atomic<int> told{0};
  GlobalHotkeyPorts ports{registrations, desktop, desktop, time, published, suspended,
                          [] { return std::string("en"); }, GlobalHotkeyActions{}, true, &served};
  ports.actions.served_shortcuts_changed = [&told] { ++told; };
  GlobalHotkeys watched{std::move(ports)};
  auto thread = watched.start();
  ASSERT_TRUE(thread.has_value());
  desktop.settle();
  EXPECT_EQ(served.current()[input::DesktopShortcut::alt_n].state, input::ShortcutState::taken);
  ASSERT_TRUE(desktop.answer_message_box(platform::id::yes));
  desktop.settle();
  EXPECT_EQ(served.current()[input::DesktopShortcut::alt_n].state, input::ShortcutState::works);
  EXPECT_EQ(told.load(), 2);
  watched.request_end();
  desktop.settle();
  thread->join();
}

TEST_F(GlobalHotkeysTest, SettingsChangeRegistersOnlyWhatChanged) {
  start();
  (void)registrations.take();
  publish([](GlobalHotkeyState&) {});
  publish([](GlobalHotkeyState&) {});
  EXPECT_TRUE(registrations.take().empty()) << "unchanged chords stay as they are";

  publish([](GlobalHotkeyState& s) {
    s.alt_n.vk = key_m;
    s.screenshot_hotkey_enabled = false;
  });
  EXPECT_EQ(registrations.take(),
            (std::vector<std::string>{"unregister 9474", registration(kAltNHotkeyId, mod::alt, key_m),
                                      "unregister 9475"}));
  chord({vk::lmenu}, key_m);
  chord({}, vk::snapshot);
  EXPECT_EQ(corrections.load(), 1);
  EXPECT_EQ(captures.load(), 0) << "a released screenshot chord starts nothing";

  // Switched off but not yet registered again: a press still delivered
  // starts nothing.
  publish([](GlobalHotkeyState& s) { s.ai_hotkeys_enabled = false; }, false);
  chord({vk::lmenu}, key_m);
  EXPECT_EQ(corrections.load(), 1);
}

TEST_F(GlobalHotkeysTest, NothingStartsWhileAShortcutIsRecorded) {
  start();
  suspended = true;
  chord({}, vk::snapshot);
  chord({vk::lmenu}, vk::key_y);
  EXPECT_EQ(captures.load(), 0);
  EXPECT_EQ(editor_actions.load(), 0);
  suspended = false;
  chord({}, vk::snapshot);
  EXPECT_EQ(captures.load(), 1);
}

// Another program owns Alt+N. The question is on a thread of its own, so a
// press and a settings change made while it is open are both served.
TEST_F(GlobalHotkeysTest, ConflictQuestionLosesNothingAndYesHandsTheChordToTheHook) {
  desktop.reserve_hotkey(mod::alt, vk::key_n);
  start();
  EXPECT_TRUE(log.contains("[velutrin] failed to register Alt+N global hotkey; shortcut is occupied"));
  const auto boxes = open_boxes();
  ASSERT_EQ(boxes.size(), 1U);
  EXPECT_NE(boxes[0].thread, hotkeys.thread_id());
  EXPECT_EQ(boxes[0].caption, "Velutrin hotkey conflict");
  EXPECT_NE(boxes[0].text.find("Alt+N"), std::string::npos);
  EXPECT_EQ(boxes[0].style, 0x50034U);
  EXPECT_FALSE(hotkeys.alt_n_hook_fallback());
  EXPECT_FALSE(hotkeys.handle_ai_hotkey_from_hook(alt_with(vk::key_n))) << "no fallback before the answer";

  chord({vk::lmenu}, vk::key_y);
  publish([](GlobalHotkeyState& s) { s.screenshot.vk = vk::f9; });
  EXPECT_EQ(editor_actions.load(), 1);
  chord({}, vk::f9);
  EXPECT_EQ(captures.load(), 1);

  ASSERT_TRUE(desktop.answer_message_box(platform::id::yes));
  desktop.settle();
  EXPECT_TRUE(hotkeys.alt_n_hook_fallback());
  EXPECT_TRUE(log.contains("[velutrin] Alt+N will be intercepted with keyboard hook fallback"));
  EXPECT_TRUE(hotkeys.handle_ai_hotkey_from_hook(alt_with(vk::key_n)));
  EXPECT_EQ(corrections.load(), 1);
  EXPECT_FALSE(hotkeys.handle_ai_hotkey_from_hook(alt_with(vk::key_y))) << "Alt+Y is registered: not the hook's";

  // The answer stands: later passes log the refusal but do not ask again.
  publish([](GlobalHotkeyState& s) { s.screenshot.vk = vk::f10; });
  EXPECT_EQ(desktop.message_boxes().size(), 1U);
  EXPECT_TRUE(hotkeys.alt_n_hook_fallback());
}

TEST_F(GlobalHotkeysTest, NoLeavesTheChordAloneUntilTheSettingsChange) {
  desktop.reserve_hotkey(mod::alt, vk::key_y);
  desktop.reserve_hotkey(mod::alt, vk::key_n);
  start();
  ASSERT_EQ(open_boxes().size(), 1U) << "one question at a time";
  EXPECT_NE(open_boxes()[0].text.find("Alt+Y"), std::string::npos);
  ASSERT_TRUE(desktop.answer_message_box(platform::id::no));
  desktop.settle();
  ASSERT_EQ(open_boxes().size(), 1U) << "then the other one";
  EXPECT_NE(open_boxes()[0].text.find("Alt+N"), std::string::npos);
  ASSERT_TRUE(desktop.answer_message_box(platform::id::no));
  desktop.settle();
  EXPECT_TRUE(open_boxes().empty()) << "a No is not asked again at once";
  EXPECT_FALSE(hotkeys.alt_y_hook_fallback());
  EXPECT_FALSE(hotkeys.handle_ai_hotkey_from_hook(alt_with(vk::key_y)));

  publish([](GlobalHotkeyState&) {});
  EXPECT_EQ(open_boxes().size(), 1U) << "the next settings change asks again";
}

TEST_F(GlobalHotkeysTest, AnswerForAChordTheUserChangedMeanwhileIsDropped) {
  desktop.reserve_hotkey(mod::alt, vk::key_n);
  start();
  ASSERT_EQ(open_boxes().size(), 1U);
  publish([](GlobalHotkeyState& s) { s.alt_n.vk = key_m; });
  ASSERT_TRUE(desktop.answer_message_box(platform::id::yes));
  desktop.settle();
  EXPECT_FALSE(hotkeys.alt_n_hook_fallback()) << "Alt+M registered; the Yes was about Alt+N";
  chord({vk::lmenu}, key_m);
  EXPECT_EQ(corrections.load(), 1);
}

// The hook serves exactly the chord of the record: Alt+Y pressed is not
// Alt+Shift+Y, though the key is the same.
TEST_F(GlobalHotkeysTest, HookFallbackFollowsTheRecord) {
  desktop.reserve_hotkey(mod::alt, vk::key_y);
  start();
  ASSERT_TRUE(desktop.answer_message_box(platform::id::yes));
  desktop.settle();
  ASSERT_TRUE(hotkeys.alt_y_hook_fallback());
  EXPECT_TRUE(hotkeys.handle_ai_hotkey_from_hook(alt_with(vk::key_y)));
  EXPECT_EQ(editor_actions.load(), 1);
  suspended = true;
  EXPECT_FALSE(hotkeys.handle_ai_hotkey_from_hook(alt_with(vk::key_y)));
  suspended = false;

  publish([](GlobalHotkeyState& s) { s.alt_y.shift = true; });
  ASSERT_TRUE(hotkeys.alt_y_hook_fallback()) << "Alt+Shift+Y cannot be registered: the hook's chord";
  EXPECT_FALSE(hotkeys.handle_ai_hotkey_from_hook(alt_with(vk::key_y))) << "Alt+Y is not Alt+Shift+Y";
  EXPECT_TRUE(hotkeys.handle_ai_hotkey_from_hook({false, true, true, false, vk::key_y, 0}));
  EXPECT_EQ(editor_actions.load(), 2);

  publish([](GlobalHotkeyState& s) { s.ai_hotkeys_enabled = false; });
  EXPECT_FALSE(hotkeys.alt_y_hook_fallback());
  EXPECT_FALSE(hotkeys.handle_ai_hotkey_from_hook(alt_with(vk::key_y)));
  EXPECT_EQ(editor_actions.load(), 2);
}

TEST(GlobalHotkeysWithoutActions, HookFallbackPassesTheKeyOn) {
  sim::VirtualTime time;
  sim::SimDesktop desktop{time};
  PublishedHotkeys published;
  desktop.reserve_hotkey(mod::alt, vk::key_n);
  std::atomic<bool> suspended{false};
  GlobalHotkeys hotkeys{GlobalHotkeyPorts{desktop, desktop, desktop, time, published, suspended, {}, {}}};
  auto thread = hotkeys.start();
  ASSERT_TRUE(thread.has_value());
  desktop.settle();
  ASSERT_TRUE(desktop.answer_message_box(platform::id::yes));
  desktop.settle();
  ASSERT_TRUE(hotkeys.alt_n_hook_fallback());
  EXPECT_FALSE(hotkeys.handle_ai_hotkey_from_hook(alt_with(vk::key_n))) << "swallowing it would lose the key for nothing";
  hotkeys.request_end();
  desktop.settle();
  thread->join();
}

TEST_F(GlobalHotkeysTest, QuitReleasesEveryChordEvenWithTheQuestionOpen) {
  desktop.reserve_hotkey(mod::alt, vk::key_n);
  start();
  ASSERT_EQ(open_boxes().size(), 1U);
  (void)registrations.take();
  stop();
  EXPECT_EQ(hotkeys.thread_id(), 0U);
  EXPECT_FALSE(hotkeys.clipboard_history_hotkey_registered());
  EXPECT_TRUE(open_boxes().empty()) << "the open question was answered so its thread could end";
  EXPECT_EQ(registrations.take(),
            (std::vector<std::string>{"unregister 9473", "unregister 9475", "unregister 9477"}));
  // The chords are free again for other programs.
  EXPECT_TRUE(desktop.register_hotkey(1, mod::alt, vk::key_y).has_value());
  EXPECT_FALSE(hotkeys.post_hotkeys_changed()) << "no thread to tell";
}

TEST_F(GlobalHotkeysTest, EndAskedBeforeTheThreadRunsIsHonoured) {
  hotkeys.request_end();
  auto thread = hotkeys.start();
  ASSERT_TRUE(thread.has_value());
  desktop.settle();
  thread->join();
  EXPECT_EQ(hotkeys.thread_id(), 0U);
  EXPECT_TRUE(registrations.take().empty());
}

}  // namespace
}  // namespace velutrin::app
