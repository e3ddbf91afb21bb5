// Recording a shortcut through the real hook thread on the simulated session:
// the recorded keys never reach the application, and typing afterwards does.
#include <gtest/gtest.h>

#include "hook_engine_fixture.h"
#include "hotkeys/hotkey_recorder.h"

namespace velutrin::keyboard_hook::testing {
namespace {

namespace vk = platform::vk;

// Adds a second keyboard hook, with a thread of its own, whose first neighbour is a
// HotkeyRecorder; the other neighbours are those of the base fixture. The test starts a recording,
// types a chord through the desktop and takes the result from the recorder. The recorder is
// declared before the hook that refers to it, and the recording thread is joined before the base
// fixture is torn down.
class HookRecording : public HookEngineTest {
 protected:
  void SetUp() override {
    HookEngineTest::SetUp();
    auto thread = recording_hook.start(time);
    ASSERT_TRUE(thread.has_value());
    recording_thread = std::move(*thread);
    desktop.settle();
  }
  void TearDown() override {
    recording_hook.request_end();
    desktop.settle();
    recording_thread.join();
    HookEngineTest::TearDown();
  }

  hotkeys::HotkeyRecorder recorder{{desktop, time, time, time, {}, {}}};
  KeyboardHook recording_hook{KeyboardHookPorts{
      desktop.ports(), time, time, engine, modifiers,
      HookNeighbours{recorder, neighbours, voice, neighbours, neighbours, health}}};
  Thread recording_thread;
};

TEST_F(HookRecording, ShortcutTypedWhileRecordingIsTakenOnceAndNeverTyped) {
  sim::SimWindow& editor = desktop.open_window();
  ASSERT_TRUE(recorder.begin(false));
  desktop.press(vk::lcontrol);
  desktop.tap('K');
  desktop.release(vk::lcontrol);
  desktop.settle();
  EXPECT_FALSE(recorder.active());
  const auto result = recorder.take_result();
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->label, "Ctrl+K");
  EXPECT_EQ(result->vk, std::uint32_t{'K'});
  EXPECT_FALSE(recorder.take_result().has_value());
  EXPECT_EQ(editor.text(), "");

  // The word contains K, the key just recorded, so it also shows that the recorder no longer holds
  // that key back.
  ASSERT_TRUE(desktop.type("ok"));
  finish();
  EXPECT_EQ(editor.text(), "ok") << "keys after the recording reach the application";
}

}  // namespace
}  // namespace velutrin::keyboard_hook::testing
