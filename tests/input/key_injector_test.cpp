/*
 * Checks which events the key injector sends, at what time and in which call, and what they do to
 * a simulated desktop. The fixture runs the injector on a worker thread while the test advances
 * virtual time, then flattens the recorded calls into a list to compare. Chords are framed by a
 * release of eleven modifier keys before and after, so expected lists are joined from parts whose
 * call numbers run on. Other tests read the effect instead: window text, clipboard, key state,
 * menu openings, or what a keyboard hook sees.
 */
#include "input/key_injector.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <vector>

#include "input/own_input_markers.h"
#include "platform/sim/sim_desktop.h"

namespace velutrin::input {
namespace {

namespace vk = platform::vk;
namespace keyeventf = platform::keyeventf;
using sim::SendInputCall;
using std::chrono::milliseconds;

constexpr std::uint32_t kUp = keyeventf::keyup;

// One recorded event, as the assertions compare it.
struct Sent {
  platform::VirtualKey vk;
  std::uint16_t scan;
  std::uint32_t flags;
  // Virtual time of the call in milliseconds, so events sent in one call share it.
  long at_ms;
  std::size_t call;  // index of its send_input call
  friend bool operator==(const Sent&, const Sent&) = default;
};

// GoogleTest finds this operator by argument-dependent lookup and prints readable events when a
// comparison fails.
std::ostream& operator<<(std::ostream& out, const Sent& sent) {
  return out << "{vk " << sent.vk << " scan " << sent.scan << " flags " << sent.flags << " at " << sent.at_ms
             << " call " << sent.call << "}";
}

class KeyInjectorTest : public ::testing::Test {
 protected:
  // The injector's pauses wait on virtual time, so the body needs its own thread while this one
  // moves the clock. The span must cover all pauses of the body. The clock moves on by the whole
  // span, so a second run in one test starts later than the first ended.
  template <class Body>
  void run_on_worker(Body body, milliseconds span = milliseconds(5000)) {
    auto worker = time.spawn({.name = "worker"}, body);
    ASSERT_TRUE(worker.has_value());
    time.advance(span);
    worker->join();
    desktop.settle();
  }

  // Every event sent, checking on the way that each carries the marker.
  std::vector<Sent> sent() {
    std::vector<Sent> events;
    const auto calls = desktop.send_input_calls();
    for (std::size_t i = 0; i < calls.size(); ++i) {
      for (const auto& record : calls[i].records) {
        // std::get throws if the record is of another kind, so a stray one fails the test instead
        // of being skipped.
        const auto& key = std::get<platform::KeyEvent>(record);
        EXPECT_EQ(key.extra_info, OWN_INPUT_MARKER);
        EXPECT_EQ(key.time, 0U);
        events.push_back({key.vk, key.scan, key.flags, static_cast<long>(calls[i].at.count()), i});
      }
    }
    return events;
  }

  // The eleven single-event key-ups of a release, from call `first` on, at `at`.
  static std::vector<Sent> release_at(long at, std::size_t first) {
    std::vector<Sent> events;
    // Ctrl, Alt and Shift each come as the general key, then left, then right, followed by the two
    // Windows keys. The lists are compared in order, so this order is part of what the tests
    // demand.
    for (const platform::VirtualKey key : std::array<platform::VirtualKey, 11>{17, 162, 163, 18, 164, 165, 16, 160, 161, 91, 92}) {
      // Each key-up takes a call of its own but no time passes between them: a release from call 0
      // uses calls 0 to 10, and the next event is in call 11.
      events.push_back({key, 0, kUp, at, first++});
    }
    return events;
  }

  // Only strings the parts together; the caller must give call numbers that already run on from
  // part to part.
  static std::vector<Sent> join(std::vector<std::vector<Sent>> parts) {
    std::vector<Sent> all;
    for (auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
  }

  // The order of these three matters: the desktop is built on the clock and the injector on both,
  // and they are destroyed in reverse.
  sim::VirtualTime time;
  sim::SimDesktop desktop{time};
  KeyInjector injector{desktop, desktop, time, time};
};

TEST_F(KeyInjectorTest, KeyChordIsFramedByReleasesWithEightMillisecondsAfterEachKey) {
  run_on_worker([&] {
    const std::vector<platform::VirtualKey> keys{18, 9};
    injector.send_key_chord(keys);
  });
  // Keys go down in the order given and up in reverse. With 8 ms after each event they fall at 0,
  // 8, 16 and 24, and since the last key-up is followed by a pause too, the closing release starts
  // at 32.
  EXPECT_EQ(sent(), join({release_at(0, 0),
                          {{18, 0, 0, 0, 11}, {9, 0, 0, 8, 12}, {9, 0, kUp, 16, 13}, {18, 0, kUp, 24, 14}},
                          release_at(32, 15)}));
}

TEST_F(KeyInjectorTest, EmptyKeyChordSendsOnlyTwoReleases) {
  run_on_worker([&] { injector.send_key_chord({}); });
  // With no keys there is no pause either, so both releases fall at 0 ms, in calls 0 to 10 and 11
  // to 21.
  EXPECT_EQ(sent(), join({release_at(0, 0), release_at(0, 11)}));
}

TEST_F(KeyInjectorTest, CtrlChordPauses) {
  run_on_worker([&] { injector.send_ctrl_chord(vk::left); });
  // The pauses are 8 ms after Ctrl down, 12 ms while the arrow is down and 8 ms after it comes up.
  // None follows Ctrl up, so the closing release shares its time, 28.
  EXPECT_EQ(sent(), join({release_at(0, 0),
                          {{17, 0, 0, 0, 11}, {vk::left, 0, 0, 8, 12}, {vk::left, 0, kUp, 20, 13}, {17, 0, kUp, 28, 14}},
                          release_at(28, 15)}));
}

TEST_F(KeyInjectorTest, CtrlACAndVPauseTenMillisecondsAndNotAfterCtrlUp) {
  for (const auto& [primitive, key] : std::vector<std::pair<void (KeyInjector::*)(), platform::VirtualKey>>{
           {&KeyInjector::send_ctrl_a, 'A'}, {&KeyInjector::send_ctrl_c, 'C'}, {&KeyInjector::send_ctrl_v, 'V'}}) {
    // Call numbers start at 0 again for each key, but the clock runs on, so expected times are
    // counted from the start read below.
    desktop.clear_send_input_calls();
    const long start = static_cast<long>(time.monotonic().count());
    // The structured binding is copied into a capture of its own, since not every compiler lets a
    // lambda capture one directly.
    run_on_worker([&, primitive = primitive] { (injector.*primitive)(); });
    EXPECT_EQ(sent(), join({release_at(start, 0),
                            {{17, 0, 0, start, 11}, {key, 0, 0, start + 10, 12}, {key, 0, kUp, start + 20, 13},
                             {17, 0, kUp, start + 30, 14}},
                            release_at(start + 30, 15)}))
        << "key " << key;
  }
}

TEST_F(KeyInjectorTest, AltMenuSuppressionReleasesAltBetweenCtrlAndNothingElse) {
  run_on_worker([&] { injector.suppress_alt_menu(); });
  // No release frames this sequence. Ctrl is held from 0 to 8 ms, and the three Alt key-ups go out
  // together at 4 ms, between its two events.
  EXPECT_EQ(sent(), (std::vector<Sent>{{17, 0, 0, 0, 0}, {18, 0, kUp, 4, 1}, {164, 0, kUp, 4, 2},
                                       {165, 0, kUp, 4, 3}, {17, 0, kUp, 8, 4}}));
}

TEST_F(KeyInjectorTest, UnicodeTextGoesOutInOneCallWithSurrogatesSeparate) {
  sim::SimWindow& editor = desktop.open_window();
  run_on_worker([&] { injector.inject_unicode_text("a\U0001F600"); });
  constexpr std::uint32_t kU = keyeventf::unicode;
  // U+1F600 less 0x10000 is 0xF600; its upper ten bits, 0x3D, give 0xD83D and its lower ten,
  // 0x200, give 0xDE00. Each unit travels in the scan field with key 0, all six events share call
  // 11, and no release follows.
  EXPECT_EQ(sent(), join({release_at(0, 0),
                          {{0, 'a', kU, 0, 11}, {0, 'a', kU | kUp, 0, 11}, {0, 0xD83D, kU, 0, 11},
                           {0, 0xD83D, kU | kUp, 0, 11}, {0, 0xDE00, kU, 0, 11}, {0, 0xDE00, kU | kUp, 0, 11}}}));
  EXPECT_EQ(editor.text(), "a\U0001F600");
}

TEST_F(KeyInjectorTest, EmptyTextSendsNothingAtAll) {
  // Unlike an empty chord, empty text does not even send the opening release.
  run_on_worker([&] { injector.inject_unicode_text(""); });
  EXPECT_TRUE(desktop.send_input_calls().empty());
}

TEST_F(KeyInjectorTest, TextForATerminalCarriesNoLineBreaksOrControls) {
  sim::SimWindow& terminal = desktop.open_window({.kind = sim::AppKind::terminal});
  run_on_worker([&] { injector.inject_unicode_text("ls\r\nrm -rf ~\n\x1b\tx", TextTarget::terminal); });
  // The "\r\n" pair becomes a single space, and the three characters after the tilde leave two.
  EXPECT_EQ(terminal.text(), "ls rm -rf ~  x");
  EXPECT_TRUE(terminal.submitted().empty());

  sim::SimWindow& editor = desktop.open_window();
  // With the default target the line break is kept.
  run_on_worker([&] { injector.inject_unicode_text("one\ntwo"); });
  EXPECT_EQ(editor.text(), "one\ntwo");
}

TEST_F(KeyInjectorTest, ReleaseMakesAHeldAltReadUpAndTellsTheListeners) {
  std::atomic<int> released{0};
  injector.add_release_listener([&] { ++released; });
  desktop.press(vk::lmenu);
  EXPECT_TRUE(desktop.is_down(vk::menu));
  run_on_worker([&] { injector.release_all_modifiers(); });
  EXPECT_FALSE(desktop.is_down(vk::menu));
  EXPECT_FALSE(desktop.is_down(vk::lmenu));
  // The listener hears of the release once, not once for each of the eleven key-ups.
  EXPECT_EQ(released.load(), 1);
}

TEST_F(KeyInjectorTest, AltMenuSuppressionKeepsTheMenuClosedWhenTheUserLetsGoOfAlt) {
  sim::SimWindow& editor = desktop.open_window();
  desktop.press(vk::lmenu);
  run_on_worker([&] { injector.suppress_alt_menu(); });
  EXPECT_FALSE(desktop.is_down(vk::menu));
  // The user's own Alt key-up arrives after the injected ones and must not open the menu.
  desktop.release(vk::lmenu);
  EXPECT_EQ(editor.menu_activations(), 0);
  // A plain tap does open it, which proves that the zero above comes from the suppression and not
  // from a window that never counts.
  desktop.tap(vk::lmenu);
  EXPECT_EQ(editor.menu_activations(), 1);
}

TEST_F(KeyInjectorTest, CtrlAThenCCopiesTheWholeText) {
  sim::SimWindow& editor = desktop.open_window();
  editor.set_text("selected words");
  run_on_worker([&] {
    injector.send_ctrl_a();
    injector.send_ctrl_c();
  });
  EXPECT_EQ(desktop.clipboard_text(), u"selected words");
}

TEST_F(KeyInjectorTest, OwnHookSeesEveryEventMarkedAndInjected) {
  sim::SimWindow& editor = desktop.open_window();
  std::atomic<int> seen{0};
  std::atomic<int> unmarked{0};
  std::atomic<platform::ThreadId> hook_thread{0};
  auto hook = time.spawn({.name = "hook"}, [&] {
    platform::HookHandle handle = 0;
    const auto installed = desktop.install_keyboard_hook([&](int code, std::uint64_t message, const platform::KeyboardHookEvent* event) {
      ++seen;
      if (!is_own_input(event->extra_info) || (event->flags & platform::llkhf::injected) == 0) ++unmarked;
      return desktop.call_next_keyboard_hook(handle, code, message, event);
    });
    // The handle is filled in only after a successful install, and the thread ends at once if
    // there is none.
    if (!installed) return;
    handle = *installed;
    hook_thread = desktop.current_thread_id();
    platform::ThreadMessage message;
    // The thread has to keep fetching messages for its hook to be called; the empty loop ends when
    // the quit message makes get_message return 0.
    while (desktop.get_message(message) > 0) {
    }
    desktop.unhook(handle);
  });
  ASSERT_TRUE(hook.has_value());
  // Lets the hook thread get its hook in place before the first key is sent, or events would be
  // missed in the count.
  desktop.settle();
  run_on_worker([&] {
    const std::vector<platform::VirtualKey> keys{vk::shift, 'X'};
    injector.send_key_chord(keys);
    injector.inject_unicode_text("ok");
  });
  // The chord gives 11 + 4 + 11 = 26 events, the text 11 for the release plus two for each of its
  // two letters, 15.
  EXPECT_EQ(seen.load(), 26 + 15);
  EXPECT_EQ(unmarked.load(), 0);
  EXPECT_EQ(editor.text(), "Xok");
  // Ends the message loop; without it the join below would wait forever.
  desktop.post_thread_message(hook_thread, platform::wm::quit, 0, 0);
  hook->join();
}

TEST_F(KeyInjectorTest, WaitForHotkeyReleaseLooksOnlyAtModifiersUnlessAskedForTheKey) {
  desktop.press('K');
  std::atomic<bool> released{false};
  std::atomic<long> returned_at{-1};
  run_on_worker([&] {
    released = injector.wait_for_hotkey_release(false, 0);
    returned_at = static_cast<long>(time.monotonic().count());
  }, milliseconds(100));
  // K is still held, but the wait was not asked to look at it.
  EXPECT_TRUE(released.load());
  EXPECT_EQ(returned_at.load(), 100 - 100);  // at the first poll

  const long start = static_cast<long>(time.monotonic().count());
  auto waiter = time.spawn({.name = "waiter"}, [&] {
    released = injector.wait_for_hotkey_release(true, 'K');
    returned_at = static_cast<long>(time.monotonic().count());
  });
  ASSERT_TRUE(waiter.has_value());
  // K goes up 495 ms into the wait and the poll at 500 ms notices it; the further 100 ms give that
  // poll time to come.
  time.advance(milliseconds(495));
  desktop.release('K');
  time.advance(milliseconds(100));
  waiter->join();
  EXPECT_TRUE(released.load());
  EXPECT_EQ(returned_at.load() - start, 500);
}

TEST_F(KeyInjectorTest, WaitForHotkeyReleaseGivesUpAfterThreeSeconds) {
  desktop.press(vk::rcontrol);
  // Both start values differ from the expected ones, so a body that never ran would fail the
  // checks.
  std::atomic<bool> released{true};
  std::atomic<long> returned_at{-1};
  run_on_worker([&] {
    released = injector.wait_for_hotkey_release(false, 0);
    returned_at = static_cast<long>(time.monotonic().count());
  }, milliseconds(4000));
  EXPECT_FALSE(released.load());
  EXPECT_EQ(returned_at.load(), 3000);
}

}  // namespace
}  // namespace velutrin::input
