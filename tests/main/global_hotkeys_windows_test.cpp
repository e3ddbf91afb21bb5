// The global hotkey thread on the real Windows session (run under Wine): the
// thread owns its chords (another registration is refused with 1409), an
// injected chord reaches the action through WM_HOTKEY, a settings change
// moves the chord, and the end releases it.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <thread>

#include "hotkeys/chord_trial.h"
#include "main/global_hotkey_thread.h"
#include "platform/threads.h"
#include "platform/windows/input_session.h"

namespace velutrin::app {
namespace {

// Keys no desktop binds, so the test's chords are free on any machine.
constexpr platform::VirtualKey f21 = 0x84;
constexpr platform::VirtualKey f22 = 0x85;
constexpr platform::VirtualKey f23 = 0x86;
constexpr platform::VirtualKey f24 = 0x87;

bool eventually(const std::function<bool()>& condition) {
  for (int i = 0; i < 400; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return condition();
}

void tap(platform::windows::WindowsInputSession& session, platform::VirtualKey key) {
  const std::array<platform::InputRecord, 2> records{platform::KeyEvent{key, 0, 0, 0, 0},
                                                    platform::KeyEvent{key, 0, platform::keyeventf::keyup, 0, 0}};
  (void)session.send_input(records);
}

// Whether a chord is free: this thread can take it (and gives it back).
bool chord_free(platform::windows::WindowsInputSession& session, platform::VirtualKey key) {
  if (!session.register_hotkey(1, 0, key)) return false;
  (void)session.unregister_hotkey(1);
  return true;
}

// Only the screenshot chord, on `key`: the other shortcuts stay out of the way.
GlobalHotkeyState screenshot_alone(platform::VirtualKey key) {
  GlobalHotkeyState state;
  state.ai_hotkeys_enabled = false;
  state.clipboard_history_enabled = false;
  state.screenshot = {false, false, false, false, key, 0};
  return state;
}

// The hotkey thread ends with the test, also when an assertion ends it
// early: its join would otherwise wait for ever.
struct EndedWithTheTest {
  GlobalHotkeys& hotkeys;
  Thread& thread;
  ~EndedWithTheTest() {
    hotkeys.request_end();
    thread.join();
  }
};

TEST(WindowsGlobalHotkeys, ThreadOwnsItsChordAndServesIt) {
  platform::windows::WindowsInputSession session;
  const std::unique_ptr<Spawner> spawner = platform::make_system_spawner();
  PublishedHotkeys published;
  GlobalHotkeyState state = screenshot_alone(f21);
  published.publish(state);
  std::atomic<bool> suspended{false};
  std::atomic<int> captures{0};
  // Registration passes the thread has finished. The probes below register
  // the chord themselves for a moment, so they wait for the pass: a probe
  // made during it took the chord first, and the thread's registration was
  // refused.
  std::atomic<int> passes{0};
  GlobalHotkeys hotkeys{GlobalHotkeyPorts{session, session, session, *spawner, published, suspended,
                                          [] { return std::string("en"); },
                                          GlobalHotkeyActions{{}, [&captures] { ++captures; }, {},
                                                              [&passes](bool) { ++passes; }}}};
  auto thread = hotkeys.start();
  ASSERT_TRUE(thread.has_value()) << thread.error();
  const EndedWithTheTest ended_with_the_test{hotkeys, *thread};
  ASSERT_TRUE(eventually([&] { return hotkeys.thread_id() != 0 && passes.load() >= 1; }));

  // The chord is the hotkey thread's: another registration is refused.
  ASSERT_TRUE(eventually([&] {
    const auto taken = session.register_hotkey(1, 0, f21);
    if (taken) (void)session.unregister_hotkey(1);
    return !taken && taken.error().code == platform::os_error::hotkey_already_registered;
  }));
  tap(session, f21);
  EXPECT_TRUE(eventually([&] { return captures.load() == 1; }));

  state.screenshot.vk = f23;
  published.publish(state);
  const int passes_before = passes.load();
  ASSERT_TRUE(hotkeys.post_hotkeys_changed());
  ASSERT_TRUE(eventually([&] { return passes.load() > passes_before; }));
  EXPECT_TRUE(chord_free(session, f21));
  EXPECT_FALSE(chord_free(session, f23));
  tap(session, f23);
  EXPECT_TRUE(eventually([&] { return captures.load() == 2; }));

  hotkeys.request_end();
  ASSERT_TRUE(eventually([&] { return hotkeys.thread_id() == 0; }));
  thread->join();
  EXPECT_TRUE(chord_free(session, f23)) << "the end releases the chord";
}

// Another program's thread holds a chord, as RegisterHotKey keeps it for the
// thread that registered it until that thread lets it go.
class HeldElsewhere {
 public:
  HeldElsewhere(platform::windows::WindowsInputSession& session, platform::VirtualKey key)
      : holder_([this, &session, key] {
          held_.set_value(session.register_hotkey(7, 0, key).has_value());
          release_.get_future().wait();
          (void)session.unregister_hotkey(7);
        }) {}
  ~HeldElsewhere() {
    release_.set_value();
    holder_.join();
  }
  HeldElsewhere(const HeldElsewhere&) = delete;
  HeldElsewhere& operator=(const HeldElsewhere&) = delete;
  [[nodiscard]] bool held() { return held_future_.get(); }

 private:
  std::promise<bool> held_;
  std::future<bool> held_future_{held_.get_future()};
  std::promise<void> release_;
  std::thread holder_;
};

// Windows refuses a chord another program registered: the thread publishes
// it as taken (here with no hook to fall back on), and the recorder's trial
// refuses it as held while a free chord passes and stays free.
TEST(WindowsGlobalHotkeys, AChordAnotherProgramHoldsIsToldAsTaken) {
  platform::windows::WindowsInputSession session;
  HeldElsewhere other_program(session, f22);
  ASSERT_TRUE(other_program.held());
  const std::unique_ptr<Spawner> spawner = platform::make_system_spawner();
  PublishedHotkeys published;
  GlobalHotkeyState state = screenshot_alone(f22);
  published.publish(state);
  std::atomic<bool> suspended{false};
  input::ServedShortcutsRecord served;
  std::atomic<int> told{0};
  GlobalHotkeyActions actions;
  actions.served_shortcuts_changed = [&told] { ++told; };
  GlobalHotkeys hotkeys{GlobalHotkeyPorts{session, session, session, *spawner, published, suspended,
                                          [] { return std::string("en"); }, actions, false, &served}};
  auto thread = hotkeys.start();
  ASSERT_TRUE(thread.has_value()) << thread.error();
  const EndedWithTheTest ended_with_the_test{hotkeys, *thread};
  ASSERT_TRUE(eventually([&] { return told.load() >= 1; }));
  EXPECT_EQ(served.current()[input::DesktopShortcut::screenshot].state, input::ShortcutState::taken);

  hotkeys::ChordTrial trial({&session, served, false});
  EXPECT_EQ(trial.refusal(input::DesktopShortcut::screenshot, {false, false, false, false, f22, 0}),
            hotkeys::ChordRefusal::held_elsewhere);
  EXPECT_EQ(trial.refusal(input::DesktopShortcut::screenshot, {false, false, false, false, f24, 0}), std::nullopt);
  EXPECT_TRUE(chord_free(session, f24)) << "a trial leaves nothing registered";

  // Moved to a free chord, the shortcut works and whatever shows it is told.
  state.screenshot.vk = f24;
  published.publish(state);
  const int told_before = told.load();
  ASSERT_TRUE(hotkeys.post_hotkeys_changed());
  ASSERT_TRUE(eventually([&] { return told.load() > told_before; }));
  EXPECT_EQ(served.current()[input::DesktopShortcut::screenshot].state, input::ShortcutState::works);
  EXPECT_EQ(trial.refusal(input::DesktopShortcut::screenshot, {false, false, false, false, f24, 0}), std::nullopt)
      << "the program's own chord is not refused as held";
}

// A program that held the chord when the thread registered it, and quit
// later: the retry takes the chord without any settings change, and the
// shortcut is then told as working. While it is held, a retry changes nothing.
TEST(WindowsGlobalHotkeys, AChordHeldAtStartIsTakenOnceTheOtherProgramLetsGo) {
  platform::windows::WindowsInputSession session;
  auto other_program = std::make_unique<HeldElsewhere>(session, f22);
  ASSERT_TRUE(other_program->held());
  const std::unique_ptr<Spawner> spawner = platform::make_system_spawner();
  PublishedHotkeys published;
  GlobalHotkeyState state = screenshot_alone(f22);
  published.publish(state);
  std::atomic<bool> suspended{false};
  input::ServedShortcutsRecord served;
  std::atomic<int> told{0};
  std::atomic<int> captures{0};
  GlobalHotkeyActions actions;
  actions.start_region_capture = [&captures] { ++captures; };
  actions.served_shortcuts_changed = [&told] { ++told; };
  GlobalHotkeys hotkeys{GlobalHotkeyPorts{session, session, session, *spawner, published, suspended,
                                          [] { return std::string("en"); }, actions, false, &served}};
  auto thread = hotkeys.start();
  ASSERT_TRUE(thread.has_value()) << thread.error();
  const EndedWithTheTest ended_with_the_test{hotkeys, *thread};
  ASSERT_TRUE(eventually([&] { return told.load() >= 1; }));
  ASSERT_EQ(served.current()[input::DesktopShortcut::screenshot].state, input::ShortcutState::taken);
  EXPECT_TRUE(hotkeys.post_retry_taken());

  other_program.reset();
  ASSERT_TRUE(eventually([&] {
    (void)hotkeys.post_retry_taken();
    return served.current()[input::DesktopShortcut::screenshot].state == input::ShortcutState::works;
  }));
  EXPECT_FALSE(chord_free(session, f22)) << "the program holds the chord now";
  tap(session, f22);
  EXPECT_TRUE(eventually([&] { return captures.load() == 1; }));
  EXPECT_TRUE(eventually([&] { return !hotkeys.post_retry_taken(); })) << "a retry posted with nothing held";
}

}  // namespace
}  // namespace velutrin::app
