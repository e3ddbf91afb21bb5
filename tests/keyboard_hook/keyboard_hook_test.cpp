// The hook thread's life and the callback's own steps, on the simulated session.
#include <gtest/gtest.h>

#include "common/log.h"
#include "hook_engine_fixture.h"
#include "input/own_input_markers.h"

namespace velutrin::keyboard_hook::testing {
namespace {

namespace vk = platform::vk;
namespace wm = platform::wm;
using input::ModifierClass;

// The second and fourth members are fixed, so a test varies just the key code, the flags and the
// extra value. The defaults give an event that is neither injected nor marked.
platform::KeyboardHookEvent key(platform::VirtualKey code, std::uint32_t flags = 0, std::uint64_t extra = 0) {
  return {code, 0x1E, flags, 0, extra};
}

// Capture starts before the request, so the first two lines are the request and the installation
// that follows it. A hook count of one shows that the old hook was not left in place beside the
// new one.
TEST_F(HookEngineTest, ReinstallRequestInstallsAFreshHook) {
  ScopedLogCapture capture;
  ASSERT_TRUE(hook.request_reinstall());
  desktop.settle();
  const std::vector<std::string> lines = capture.lines();
  EXPECT_TRUE(hook.installed());
  EXPECT_EQ(desktop.keyboard_hook_count(), 1U);
  ASSERT_GE(lines.size(), 2U);
  EXPECT_NE(lines[0].find("keyboard hook reinstall requested"), std::string::npos);
  EXPECT_NE(lines[1].find("keyboard hook installed"), std::string::npos);
}

TEST_F(HookEngineTest, EndRequestUnhooksAndEndsTheThread) {
  hook.request_end();
  desktop.settle();
  hook_thread.join();
  EXPECT_FALSE(hook.installed());
  EXPECT_EQ(hook.thread_id(), 0U);
  EXPECT_EQ(desktop.keyboard_hook_count(), 0U);
  // Restart so that TearDown finds a thread to end.
  auto thread = hook.start(time);
  ASSERT_TRUE(thread.has_value());
  hook_thread = std::move(*thread);
  desktop.settle();
}

TEST_F(HookEngineTest, OwnInputPassesWithoutTouchingModifierFlags) {
  const auto ctrl = key(vk::lcontrol, platform::llkhf::injected, input::OWN_INPUT_MARKER);
  EXPECT_EQ(hook.proc(0, wm::keydown, &ctrl), 0);
  EXPECT_FALSE(hook.modifier_class_held(ModifierClass::ctrl));
  EXPECT_FALSE(hook.modifier_key_down(vk::lcontrol));

  // Differs from the event above only in its extra value, so it is the marker, not the injected
  // flag, that keeps a modifier from being tracked.
  const auto foreign = key(vk::lcontrol, platform::llkhf::injected, 0);
  (void)hook.proc(0, wm::keydown, &foreign);
  EXPECT_TRUE(hook.modifier_class_held(ModifierClass::ctrl));
  EXPECT_TRUE(hook.modifier_key_down(vk::lcontrol));
  (void)hook.proc(0, wm::keyup, &foreign);
  EXPECT_FALSE(hook.modifier_class_held(ModifierClass::ctrl));
}

// Three calls raise the count by one: the negative code and the null record add nothing.
TEST_F(HookEngineTest, HeartbeatCountsEveryEventWithARecord) {
  const std::uint64_t before = hook.event_count();
  const auto letter = key('A');
  (void)hook.proc(0, wm::keydown, &letter);
  (void)hook.proc(-1, wm::keydown, &letter);
  (void)hook.proc(0, wm::keydown, nullptr);
  EXPECT_EQ(hook.event_count(), before + 1);
}

TEST_F(HookEngineTest, InstallFailureIsLoggedAndRetriedEveryFiveSeconds) {
  hook.request_end();
  desktop.settle();
  hook_thread.join();
  ScopedLogCapture capture;
  // Armed before the start, because the new thread makes its first attempt while the session
  // settles. Just one attempt fails, so the later retry can succeed.
  desktop.fail_next_hook_install(platform::os_error::access_denied);
  auto thread = hook.start(time);
  ASSERT_TRUE(thread.has_value());
  hook_thread = std::move(*thread);
  desktop.settle();
  const std::vector<std::string> lines = capture.lines();
  EXPECT_FALSE(hook.installed());
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines[0].find("keyboard hook installation failed: "), std::string::npos);
  EXPECT_NE(lines[0].find("(os error 5)"), std::string::npos);
  // At 4999 ms the retry is not yet due, and one more millisecond completes the 5000 ms interval,
  // so both sides of the limit are checked.
  desktop.advance(std::chrono::milliseconds(4999));
  EXPECT_FALSE(hook.installed());
  desktop.advance(std::chrono::milliseconds(1));
  EXPECT_TRUE(hook.installed());
}

TEST_F(HookEngineTest, AnEndRequestStopsAThreadThatCannotInstallItsHook) {
  hook.request_end();
  desktop.settle();
  hook_thread.join();
  desktop.fail_next_hook_install(platform::os_error::access_denied);
  auto thread = hook.start(time);
  ASSERT_TRUE(thread.has_value());
  hook_thread = std::move(*thread);
  desktop.settle();
  ASSERT_FALSE(hook.installed());
  // A quit while the thread waits to retry: it ends without a retry.
  hook.request_end();
  desktop.settle();
  EXPECT_EQ(hook.thread_id(), 0U);
  desktop.advance(kInstallRetryInterval);  // lets a thread that missed the request finish
  // The single armed failure is already used up, so a retry would succeed by now and make this
  // check fail.
  EXPECT_FALSE(hook.installed());
}

// What other programs inject waits with the user's keys, in the order it came.
TEST_F(HookEngineTest, KeysDuringARetypingAreQueuedInjectedOnesToo) {
  sim::SimWindow& editor = desktop.open_window();
  ASSERT_TRUE(desktop.type("ghbdtn "));  // schedules a re-typing; the worker waits 40 ms
  ASSERT_TRUE(engine.replacement_active());
  const std::size_t queued = engine.held_key_count();
  const auto letter = key('A');
  EXPECT_EQ(hook.proc(0, wm::keydown, &letter), 1);
  EXPECT_EQ(hook.proc(0, wm::keyup, &letter), 1);
  const auto ctrl = key(vk::lcontrol);
  EXPECT_EQ(hook.proc(0, wm::keydown, &ctrl), 1);
  EXPECT_EQ(engine.held_key_count(), queued + 3);
  for (const platform::VirtualKey waiting : {vk::lshift, platform::VirtualKey{'B'}}) {
    const auto injected = key(waiting, platform::llkhf::injected);
    EXPECT_EQ(hook.proc(0, wm::keydown, &injected), 1) << waiting;
    EXPECT_EQ(hook.proc(0, wm::keyup, &injected), 1) << waiting;
  }
  // A down, A up and Ctrl down gave three; two injected keys with a down and an up each add four,
  // which makes seven.
  EXPECT_EQ(engine.held_key_count(), queued + 7);
  (void)hook.proc(0, wm::keyup, &ctrl);
  finish();
  EXPECT_FALSE(engine.replacement_active());
  EXPECT_EQ(engine.held_key_count(), 0U);
  // The length is in bytes: six Cyrillic letters at two bytes each in UTF-8, plus the space, make
  // 13. Just the start is compared, because the queued keys may add text after it.
  EXPECT_EQ(editor.text().substr(0, 13), "привет ");
}

TEST_F(HookEngineTest, SwitchingTheWatchdogOffReleasesAllModifiersOnce) {
  apply([](config::GeneralConfig& general) { general.modifier_watchdog_enabled = false; });
  std::size_t releases = 0;
  for (const auto& call : desktop.send_input_calls()) {
    for (const auto& record : call.records) {
      const auto& event = std::get<platform::KeyEvent>(record);
      // The Ctrl release stands for one sweep over the modifiers, so a second sweep would give
      // two. The flags must equal keyup exactly; a record with further bits set is not counted.
      releases += (event.vk == vk::control && event.flags == platform::keyeventf::keyup) ? 1U : 0U;
    }
  }
  EXPECT_EQ(releases, 1U);
  EXPECT_FALSE(hook.settings()->modifier_watchdog_enabled);
}

// Default-constructed settings, those a started hook publishes and those derived from the default
// config must agree, so a default changed in one place alone fails here.
TEST_F(HookEngineTest, PublishedSettingsStartAtTheDefaults) {
  EXPECT_EQ(*hook.settings(), HookSettings{});
  EXPECT_EQ(HookSettings::from_config(config::default_general_config("en")), HookSettings{});
}

}  // namespace
}  // namespace velutrin::keyboard_hook::testing
