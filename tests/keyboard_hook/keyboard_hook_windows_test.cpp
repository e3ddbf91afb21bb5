// The hook thread on the real Windows session (run under Wine): installation,
// the reinstall and end messages, and the callback's first steps on events
// injected with and without the program's marker.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <functional>
#include <thread>

#include "autoswitch/autoswitch_engine.h"
#include "autoswitch/dictionaries.h"
#include "config/defaults.h"
#include "fixture_dictionaries.h"
#include "input/key_injector.h"
#include "input/own_input_markers.h"
#include "keyboard_hook/keyboard_hook.h"
#include "keyboard_hook/mouse_hook.h"
#include "platform/threads.h"
#include "platform/windows/input_session.h"

namespace velutrin::keyboard_hook {
namespace {

namespace vk = platform::vk;

// Polls because the real hook threads run on their own schedule. It returns as soon as the
// condition holds; otherwise 400 sleeps of 5 ms give it about two seconds, and a last check after
// the final sleep decides the result.
bool eventually(const std::function<bool()>& condition) {
  for (int i = 0; i < 400; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return condition();
}

platform::InputRecord key(platform::VirtualKey code, bool up, std::uint64_t extra) {
  return platform::KeyEvent{code, 0, up ? platform::keyeventf::keyup : 0U, 0, extra};
}

class WindowsKeyboardHook : public ::testing::Test {
 protected:
  void SetUp() override {
    auto thread = hook.start(*spawner);
    ASSERT_TRUE(thread.has_value()) << thread.error();
    hook_thread = std::move(*thread);
    // A started thread does not yet mean an installed hook, so the tests begin only once the hook
    // reports itself in place.
    ASSERT_TRUE(eventually([&] { return hook.installed(); }));
  }
  void TearDown() override {
    // A test may have ended the thread already, in which case the id is zero and no request is
    // sent. The wait that follows takes the place of a join: the thread must be done with the
    // members below before they are destroyed.
    if (hook.thread_id() != 0) hook.request_end();
    ASSERT_TRUE(eventually([&] { return hook.thread_id() == 0; }));
    // Under Wine a thread that owned a low-level hook does not finish
    // exiting, so the ended thread is let go rather than joined.
    hook_thread.detach();
  }

  // Order matters from here on: later members are built from earlier ones, and destruction runs in
  // reverse, so the hook goes before the engine, the injector and the session it was given.
  platform::windows::WindowsInputSession session;
  SystemClock clock;
  SystemSleeper sleeper;
  std::unique_ptr<Spawner> spawner = platform::make_system_spawner();
  input::KeyInjector injector{session, session, clock, sleeper};
  autoswitch::InjectorModifierRelease modifiers{injector};
  autoswitch::Dictionaries dictionaries{autoswitch::testing::fixture_word_lists(), {}};
  autoswitch::SilentEngineLog log;
  autoswitch::AutoswitchEngine engine{autoswitch::EnginePorts{session.ports(), clock, sleeper, *spawner, dictionaries,
                                                              modifiers, log, {}, {}}};
  PassiveNeighbours neighbours;
  KeyboardHook hook{KeyboardHookPorts{session.ports(), clock, sleeper, engine, modifiers,
                                      HookNeighbours::all(neighbours)}};
  Thread hook_thread;
};

TEST_F(WindowsKeyboardHook, EndLeavesNoThread) {
  hook.request_end();
  ASSERT_TRUE(eventually([&] { return hook.thread_id() == 0; }));
  EXPECT_FALSE(hook.installed());
}

TEST_F(WindowsKeyboardHook, ReinstallKeepsTheHookAndEndLeavesNoThread) {
  ASSERT_NE(hook.thread_id(), 0U);
  ASSERT_TRUE(hook.request_reinstall());
  ASSERT_TRUE(eventually([&] { return hook.installed(); }));
  hook.request_end();
  ASSERT_TRUE(eventually([&] { return hook.thread_id() == 0; }));
  EXPECT_FALSE(hook.installed());
}

TEST_F(WindowsKeyboardHook, OwnInputPassesAndForeignInputIsTracked) {
  const std::uint64_t before = hook.event_count();
  const std::array<platform::InputRecord, 2> own{key(vk::rcontrol, false, input::OWN_INPUT_MARKER),
                                                 key(vk::rcontrol, true, input::OWN_INPUT_MARKER)};
  ASSERT_EQ(session.send_input(own).accepted, 2U);
  // The count rises for marked input too, so two more events show that the callback has seen both
  // the press and the release. The comparison is not exact because other input in the session may
  // be counted as well.
  ASSERT_TRUE(eventually([&] { return hook.event_count() >= before + 2; }));
  EXPECT_FALSE(hook.modifier_key_down(vk::rcontrol));

  // Press and release are sent separately here, so that the held state can be observed between
  // them.
  const std::array<platform::InputRecord, 1> foreign_down{key(vk::rcontrol, false, 0)};
  ASSERT_EQ(session.send_input(foreign_down).accepted, 1U);
  ASSERT_TRUE(eventually([&] { return hook.modifier_key_down(vk::rcontrol); }));
  EXPECT_TRUE(hook.modifier_class_held(input::ModifierClass::ctrl));
  const std::array<platform::InputRecord, 1> foreign_up{key(vk::rcontrol, true, 0)};
  ASSERT_EQ(session.send_input(foreign_up).accepted, 1U);
  ASSERT_TRUE(eventually([&] { return !hook.modifier_key_down(vk::rcontrol); }));
  EXPECT_FALSE(hook.modifier_class_held(input::ModifierClass::ctrl));
}

// Another program's mouse hook, installed before ours so that ours is asked
// first: it sees only what ours passes on.
class ObserverMouseHook {
 public:
  // The hook gets a thread with its own message loop, because Windows delivers low-level hook
  // calls through the loop of the thread that installed the hook.
  explicit ObserverMouseHook(platform::windows::WindowsInputSession& session) : session_(session) {
    thread_ = std::thread([this] {
      thread_id_.store(session_.current_thread_id());
      auto hook = session_.install_mouse_hook([this](int code, std::uint64_t message, const platform::MouseHookEvent* e) {
        // Counts just the events that carry the probe value, so unrelated mouse activity in the
        // session does not disturb the total. Each event is passed on whether it is counted or
        // not.
        if (e != nullptr && e->extra_info == kProbe) xbutton_events_.fetch_add(1);
        return session_.call_next_mouse_hook(handle_.load(), code, message, e);
      });
      if (hook) handle_.store(*hook);
      // Set after the handle, so whoever sees this flag true can rely on the handle being stored.
      // If installation failed it stays false, and the wait in SetUp runs out.
      installed_.store(hook.has_value());
      platform::ThreadMessage message;
      // The body is empty because no message needs handling; the loop exists to keep hook calls
      // coming and ends on the quit message or an error.
      while (session_.get_message(message) > 0) {
      }
      if (hook) (void)session_.unhook(*hook);
      // The last access to the object by this thread. The destructor waits for it, so nothing
      // after it may use a member or the session.
      done_.store(true);
    });
  }
  ~ObserverMouseHook() {
    (void)session_.post_thread_message(thread_id_.load(), platform::wm::quit, 0, 0);
    // Its loop ends before the session goes; the thread itself is let go,
    // as Wine keeps a thread that owned a hook from finishing its exit.
    (void)eventually([&] { return done_.load(); });
    // A std::thread that is still joinable when destroyed terminates the program, so it must be
    // detached here.
    thread_.detach();
  }
  // The thread and the callback hold this object's address, so it must stay where it is. Deleting
  // the copy operations also rules out implicit moves.
  ObserverMouseHook(const ObserverMouseHook&) = delete;
  ObserverMouseHook& operator=(const ObserverMouseHook&) = delete;

  static constexpr std::uint64_t kProbe = 0x5052'4F42'4531ULL;
  [[nodiscard]] bool installed() const { return installed_.load(); }
  [[nodiscard]] int seen() const { return xbutton_events_.load(); }

 private:
  platform::windows::WindowsInputSession& session_;
  std::atomic<platform::ThreadId> thread_id_{0};
  std::atomic<platform::HookHandle> handle_{0};
  std::atomic<bool> installed_{false};
  std::atomic<int> xbutton_events_{0};
  std::atomic<bool> done_{false};
  // Assigned in the constructor body, after the atomics above are initialised, so the new thread
  // finds them ready.
  std::thread thread_;
};

class WindowsMouseHook : public WindowsKeyboardHook {
 protected:
  void SetUp() override {
    WindowsKeyboardHook::SetUp();
    // Windows calls the most recently installed hook first. Without this wait the observer could
    // end up ahead of the mouse hook and count presses that the latter swallows.
    ASSERT_TRUE(eventually([&] { return observer.installed(); }));
    auto thread = mouse.start(*spawner);
    ASSERT_TRUE(thread.has_value()) << thread.error();
    mouse_thread = std::move(*thread);
    ASSERT_TRUE(eventually([&] { return mouse.installed(); }));
  }
  void TearDown() override {
    // The mouse hook ends first, since it works with the engine, injector and session that belong
    // to the base fixture.
    if (mouse.thread_id() != 0) mouse.request_end();
    ASSERT_TRUE(eventually([&] { return mouse.thread_id() == 0; }));
    mouse_thread.detach();
    WindowsKeyboardHook::TearDown();
  }

  static platform::InputRecord xbutton(std::uint32_t flags, std::uint32_t button) {
    return platform::MouseEvent{0, 0, button, flags, 0, ObserverMouseHook::kProbe};
  }

  ObserverMouseHook observer{session};
  PassiveNeighbours health;
  MouseHook mouse{MouseHookPorts{session.ports(), clock, sleeper, engine, injector, health}};
  Thread mouse_thread;
};

TEST_F(WindowsMouseHook, SideButtonIsSwallowedAndTypedAsItsShortcut) {
  const std::uint64_t mouse_before = mouse.event_count();
  // The 26 events awaited below are 11 releases, four events for Ctrl down, W down, W up and Ctrl
  // up, and 11 more releases.
  const std::uint64_t keys_before = hook.event_count();
  const std::array<platform::InputRecord, 2> press{xbutton(platform::mouseeventf::xdown, 1),
                                                   xbutton(platform::mouseeventf::xup, 1)};
  ASSERT_EQ(session.send_input(press).accepted, 2U);
  ASSERT_TRUE(eventually([&] { return mouse.event_count() >= mouse_before + 2; }));
  // Eleven releases, Ctrl+W down and up, eleven releases: all through the keyboard hook.
  ASSERT_TRUE(eventually([&] { return hook.event_count() >= keys_before + 26; }));
  // Checked after the typed keys have arrived, when the press has surely been handled, so a zero
  // means swallowed rather than still on its way.
  EXPECT_EQ(observer.seen(), 0) << "the side button never reached the hooks below";

  // With remaps off the same press passes on.
  config::GeneralConfig general = config::default_general_config("en");
  general.remap_hotkeys_enabled = false;
  mouse.apply_mouse_remap_settings(general);
  // The observer's total was zero until now, so the two it should reach are the down and the up of
  // this second press.
  ASSERT_EQ(session.send_input(press).accepted, 2U);
  ASSERT_TRUE(eventually([&] { return observer.seen() == 2; }));
}

}  // namespace
}  // namespace velutrin::keyboard_hook
