// The callback's own steps against fakes of the neighbouring subsystems:
// hotkey recording, Esc on the program's windows, and the rule that a
// modifier key-up always passes.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "hook_engine_fixture.h"

namespace velutrin::keyboard_hook::testing {
namespace {

namespace vk = platform::vk;
namespace wm = platform::wm;

// Calls the hook's proc directly with hand-made key records and reads its answer: 1 when the hook
// takes the key, 0 when the key goes on. Each test builds a second hook on the fixture's engine
// and session, puts a fake in one neighbour's place and leaves the others passive. The fakes
// record calls or give fixed answers, so a test can tell which step acted.
class RecordingCapture final : public HotkeyCapture {
 public:
  [[nodiscard]] bool active() const override { return on; }
  void feed(platform::VirtualKey key, std::uint32_t, bool, bool, bool shift, bool key_down) override {
    fed.push_back({key, shift, key_down});
  }
  struct Fed {
    platform::VirtualKey vk;
    bool shift;
    bool down;
    friend bool operator==(const Fed&, const Fed&) = default;
  };
  bool on{true};
  std::vector<Fed> fed;
};

// A test publishes a window by writing to the map; a label that is absent reads as no such window.
class FakeWindows final : public ProgramWindows {
 public:
  [[nodiscard]] std::optional<PublishedWindow> find(std::string_view label) const override {
    const auto found = windows.find(std::string(label));
    if (found == windows.end()) return std::nullopt;
    return found->second;
  }
  // Only notes the label: the map entry keeps its visible flag until the test changes it.
  void hide(std::string_view label) override { hidden.emplace_back(label); }
  void reset_screenshot_editor_session() override { ++editor_resets; }
  void cancel_region_capture() override { ++capture_cancels; }
  std::map<std::string, PublishedWindow> windows;
  std::vector<std::string> hidden;
  int editor_resets{0};
  int capture_cancels{0};
};

// Takes every key-up and nothing else, so a key-up that still passes was let through by the hook
// itself.
class SwallowingRules final : public HotkeyAndRemapSteps {
 public:
  void apply(const HookSettings&, const config::GeneralConfig&) override {}
  [[nodiscard]] bool win_hotkey_mode() const override { return false; }
  void start_alt_menu_suppression() override {}
  bool match_hotkeys(const input::KeyEvent&) override { return false; }
  bool win_key_and_clipboard_release(const input::KeyEvent&) override { return false; }
  bool key_down_rules(const input::KeyEvent&) override { return false; }
  bool key_up_rules(const input::KeyEvent&) override { return true; }
  void reset_trackers() override {}
  [[nodiscard]] bool worker_wake_due() const override { return false; }
  void wake_worker() override {}
};

class HookStepsTest : public HookEngineTest {
 protected:
  // The record does not depend on the direction of the key: the message given to proc, keydown or
  // keyup, sets that.
  platform::KeyboardHookEvent record(platform::VirtualKey key) { return {key, 0x2A, 0, 0, 0}; }
  KeyboardHook make_hook(HookNeighbours neighbours_in) {
    return KeyboardHook{KeyboardHookPorts{desktop.ports(), time, time, engine, modifiers, neighbours_in}};
  }
  RecordingCapture capture;
  FakeWindows windows;
  SwallowingRules rules;
};

TEST_F(HookStepsTest, RecordingTakesEveryKeyButPassesModifiers) {
  HookNeighbours with_capture = HookNeighbours::all(neighbours);
  HookNeighbours custom{capture, with_capture.windows, with_capture.voice, with_capture.hotkeys,
                        with_capture.failsafe, with_capture.health};
  KeyboardHook recorder = make_hook(custom);
  const auto shift = record(vk::lshift);
  const auto letter = record('K');
  // The session holds the Shift this hook lets through.
  desktop.press(vk::lshift);
  // The modifier is recorded and still passes, while the letter is recorded and taken. Both are
  // fed with shift true, the Shift's own key-down included.
  EXPECT_EQ(recorder.proc(0, wm::keydown, &shift), 0);
  EXPECT_EQ(recorder.proc(0, wm::keydown, &letter), 1);
  ASSERT_EQ(capture.fed.size(), 2U);
  EXPECT_EQ(capture.fed[0], (RecordingCapture::Fed{vk::lshift, true, true}));
  EXPECT_EQ(capture.fed[1], (RecordingCapture::Fed{'K', true, true}));
}

TEST_F(HookStepsTest, EscapeHidesTheVisibleHistoryAndCancelsACaptureInFront) {
  HookNeighbours base = HookNeighbours::all(neighbours);
  KeyboardHook esc_hook = make_hook({base.capture, windows, base.voice, base.hotkeys, base.failsafe, base.health});
  const auto escape = record(vk::escape);
  EXPECT_EQ(esc_hook.proc(0, wm::keydown, &escape), 0);  // no window of the program

  // No simulated window is opened for this handle: being visible is enough for the history to be
  // hidden, with no need to be in front.
  windows.windows["history"] = {0x9000, true};
  EXPECT_EQ(esc_hook.proc(0, wm::keydown, &escape), 1);
  EXPECT_EQ(windows.hidden, std::vector<std::string>{"history"});

  // The fake's hide left the history visible, so it is cleared by hand to keep it from taking the
  // next Esc.
  windows.windows["history"] = {0x9000, false};
  sim::SimWindow& overlay = desktop.open_window({.title = "overlay", .own_process = true});
  windows.windows["screenshot_overlay"] = {overlay.hwnd(), true};
  EXPECT_EQ(esc_hook.proc(0, wm::keydown, &escape), 1);
  EXPECT_EQ(windows.capture_cancels, 1);

  sim::SimWindow& other = desktop.open_window();
  desktop.focus(other);
  // The overlay is still published as visible, yet Esc now passes and the count stays at 1.
  EXPECT_EQ(esc_hook.proc(0, wm::keydown, &escape), 0);  // the overlay is behind
  EXPECT_EQ(windows.capture_cancels, 1);
}

TEST_F(HookStepsTest, ModifierKeyUpPassesWhateverARuleSays) {
  HookNeighbours base = HookNeighbours::all(neighbours);
  KeyboardHook strict = make_hook({base.capture, base.windows, base.voice, rules, base.failsafe, base.health});
  const auto ctrl = record(vk::lcontrol);
  const auto letter = record('K');
  // The rule answers true for both key-ups. The letter's 1 shows that the answer counts; Ctrl's 0
  // shows the exception, without which the session would go on seeing Ctrl as held.
  EXPECT_EQ(strict.proc(0, wm::keyup, &ctrl), 0);
  EXPECT_EQ(strict.proc(0, wm::keyup, &letter), 1);
}

}  // namespace
}  // namespace velutrin::keyboard_hook::testing
