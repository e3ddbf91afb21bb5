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
#include "fixture_dictionaries.h"
#include "input/key_injector.h"
#include "input/own_input_markers.h"
#include "keyboard_hook/keyboard_hook.h"
#include "platform/threads.h"
#include "platform/windows/input_session.h"

namespace velutrin::keyboard_hook {
namespace {

namespace vk = platform::vk;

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
    ASSERT_TRUE(eventually([&] { return hook.installed(); }));
  }
  void TearDown() override {
    if (hook.thread_id() != 0) (void)hook.request_end();
    ASSERT_TRUE(eventually([&] { return hook.thread_id() == 0; }));
    // Under Wine a thread that owned a low-level hook does not finish
    // exiting, so the ended thread is let go rather than joined.
    hook_thread.detach();
  }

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
  ASSERT_TRUE(hook.request_end());
  ASSERT_TRUE(eventually([&] { return hook.thread_id() == 0; }));
  EXPECT_FALSE(hook.installed());
}

TEST_F(WindowsKeyboardHook, ReinstallKeepsTheHookAndEndLeavesNoThread) {
  ASSERT_NE(hook.thread_id(), 0U);
  ASSERT_TRUE(hook.request_reinstall());
  ASSERT_TRUE(eventually([&] { return hook.installed(); }));
  ASSERT_TRUE(hook.request_end());
  ASSERT_TRUE(eventually([&] { return hook.thread_id() == 0; }));
  EXPECT_FALSE(hook.installed());
}

TEST_F(WindowsKeyboardHook, OwnInputPassesAndForeignInputIsTracked) {
  const std::uint64_t before = hook.event_count();
  const std::array<platform::InputRecord, 2> own{key(vk::rcontrol, false, input::OWN_INPUT_MARKER),
                                                 key(vk::rcontrol, true, input::OWN_INPUT_MARKER)};
  ASSERT_EQ(session.send_input(own).accepted, 2U);
  ASSERT_TRUE(eventually([&] { return hook.event_count() >= before + 2; }));
  EXPECT_FALSE(hook.modifier_key_down(vk::rcontrol));

  const std::array<platform::InputRecord, 1> foreign_down{key(vk::rcontrol, false, 0)};
  ASSERT_EQ(session.send_input(foreign_down).accepted, 1U);
  ASSERT_TRUE(eventually([&] { return hook.modifier_key_down(vk::rcontrol); }));
  EXPECT_TRUE(hook.modifier_class_held(input::ModifierClass::ctrl));
  const std::array<platform::InputRecord, 1> foreign_up{key(vk::rcontrol, true, 0)};
  ASSERT_EQ(session.send_input(foreign_up).accepted, 1U);
  ASSERT_TRUE(eventually([&] { return !hook.modifier_key_down(vk::rcontrol); }));
  EXPECT_FALSE(hook.modifier_class_held(input::ModifierClass::ctrl));
}

}  // namespace
}  // namespace velutrin::keyboard_hook
