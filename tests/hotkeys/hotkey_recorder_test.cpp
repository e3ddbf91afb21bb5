// Recording a shortcut in virtual time: keys fed by the hook and found by the
// poll, the time-out, the modifier-only settle, and a finish claimed once.
#include "hotkeys/hotkey_recorder.h"

#include <gtest/gtest.h>

#include <mutex>

#include "platform/sim/sim_desktop.h"

namespace velutrin::hotkeys {
namespace {

namespace vk = platform::vk;
using std::chrono::milliseconds;

class HotkeyRecorderTest : public ::testing::Test {
 public:
  void TearDown() override { desktop.settle(); }

  [[nodiscard]] std::vector<std::string> events() {
    const std::lock_guard lock(mutex);
    return sent;
  }
  // The hook's feed for a key event with the modifiers it sees.
  void key(platform::VirtualKey key, bool down, bool ctrl = false, bool alt = false, bool shift = false,
           std::uint32_t scan = 0x25) {
    recorder.feed(key, scan, ctrl, alt, shift, down);
    desktop.settle();
  }

  sim::VirtualTime time;
  sim::SimDesktop desktop{time};
  std::mutex mutex;
  std::vector<std::string> sent;
  std::vector<bool> suspended;
  HotkeyRecorder recorder{{desktop, time, time, time,
                           [this](bool on) {
                             const std::lock_guard lock(mutex);
                             suspended.push_back(on);
                           },
                           [this](std::string_view event, std::string_view payload) {
                             const std::lock_guard lock(mutex);
                             sent.push_back(std::string(event) + " " + std::string(payload));
                           }}};
};

const std::string kCtrlK = R"({"vk":75,"scan_code":37,"ctrl":true,"alt":false,"shift":false,"label":"Ctrl+K"})";

TEST_F(HotkeyRecorderTest, CtrlThenKIsRecordedAndTakenOnce) {
  ASSERT_TRUE(recorder.begin(false));
  key(vk::lcontrol, true, true);
  key('K', true, true);
  EXPECT_FALSE(recorder.active());
  EXPECT_EQ(events(), (std::vector<std::string>{
                          R"(hotkey-capture-preview {"vk":0,"scan_code":0,"ctrl":true,"alt":false,"shift":false,"label":"Ctrl"})",
                          "hotkey-capture-preview " + kCtrlK, "hotkey-recorded " + kCtrlK,
                          "screenshot-hotkey-recorded " + kCtrlK}));
  EXPECT_EQ(suspended, (std::vector<bool>{true, false}));
  ASSERT_TRUE(recorder.take_result().has_value());
  EXPECT_FALSE(recorder.take_result().has_value());
}

// The hook and the poll both see K: the first finish wins, the other does nothing.
TEST_F(HotkeyRecorderTest, AKeySeenByTheHookAndThePollFinishesOnce) {
  ASSERT_TRUE(recorder.begin(false));
  desktop.settle();  // the poll's first pass, before the key goes down
  desktop.press('K');
  key('K', true, true);
  desktop.advance(milliseconds(100));
  desktop.release('K');
  std::size_t recorded = 0;
  for (const auto& event : events()) recorded += event.rfind("hotkey-recorded", 0) == 0 ? 1U : 0U;
  EXPECT_EQ(recorded, 1U);
  EXPECT_EQ(recorder.take_result()->scan_code, 0x25U);
}

TEST_F(HotkeyRecorderTest, ThePollFindsAKeyButNotOneHeldAtTheStartUntilReleased) {
  desktop.press('A');
  ASSERT_TRUE(recorder.begin(false));
  desktop.advance(milliseconds(200));
  EXPECT_TRUE(recorder.active()) << "A was down before the recording";
  desktop.release('A');
  desktop.advance(milliseconds(50));
  desktop.press(vk::lshift);
  desktop.press('A');
  desktop.advance(milliseconds(50));
  desktop.release('A');
  desktop.release(vk::lshift);
  const auto result = recorder.take_result();
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(*result, (CapturedHotkey{'A', 0, false, false, true, "Shift+A"}));
}

TEST_F(HotkeyRecorderTest, EscCancelsWithoutAnEventAndLeavesNoPreview) {
  ASSERT_TRUE(recorder.begin(false));
  key(vk::lcontrol, true, true);
  ASSERT_TRUE(recorder.preview().has_value());
  key(vk::escape, true, true);
  EXPECT_FALSE(recorder.active());
  EXPECT_EQ(events().size(), 1U);  // the preview of Ctrl only
  EXPECT_FALSE(recorder.preview().has_value());
  EXPECT_FALSE(recorder.take_result().has_value());
  EXPECT_EQ(suspended, (std::vector<bool>{true, false}));
}

// A cancel, by command or by the time-out, leaves neither the keys held so
// far nor an earlier recording for the page to fetch.
TEST_F(HotkeyRecorderTest, CancelAndTimeOutLeaveNoPreviewAndNoResult) {
  for (const bool by_time_out : {false, true}) {
    SCOPED_TRACE(by_time_out ? "time-out" : "cancel");
    ASSERT_TRUE(recorder.begin(false));
    key('K', true, true);
    ASSERT_TRUE(recorder.preview().has_value());
    ASSERT_TRUE(recorder.begin(false));
    key(vk::lshift, true, false, false, true);
    ASSERT_TRUE(recorder.preview().has_value());
    if (by_time_out) {
      desktop.advance(milliseconds(15100));
      ASSERT_FALSE(recorder.active());
    } else {
      EXPECT_TRUE(recorder.cancel());
    }
    EXPECT_FALSE(recorder.preview().has_value());
    EXPECT_FALSE(recorder.take_result().has_value());
  }
  // Finished and not yet fetched: a cancel drops it too.
  ASSERT_TRUE(recorder.begin(false));
  key('K', true, true);
  EXPECT_FALSE(recorder.cancel());
  EXPECT_FALSE(recorder.preview().has_value());
  EXPECT_FALSE(recorder.take_result().has_value());
}

TEST_F(HotkeyRecorderTest, EndsAfterFifteenSecondsAndALaterKeyPasses) {
  ASSERT_TRUE(recorder.begin(false));
  desktop.advance(milliseconds(14990));
  EXPECT_TRUE(recorder.active());
  desktop.advance(milliseconds(20));
  EXPECT_FALSE(recorder.active());
  desktop.advance(milliseconds(1000));
  desktop.tap('K');
  key('K', true);
  desktop.advance(milliseconds(100));
  EXPECT_FALSE(recorder.take_result().has_value());
  EXPECT_TRUE(events().empty());
}

struct ModifierRow {
  std::string name;
  std::function<void(HotkeyRecorderTest&)> keys;
  std::optional<CapturedHotkey> result;
};

class ModifierOnly : public HotkeyRecorderTest, public ::testing::WithParamInterface<ModifierRow> {
 public:
  void press_keys() { GetParam().keys(*this); }
  void feed(platform::VirtualKey k, bool down, bool ctrl, bool alt, bool shift) { key(k, down, ctrl, alt, shift, 0); }
  void wait(int ms) { desktop.advance(milliseconds(ms)); }
};

TEST_P(ModifierOnly, Records) {
  ASSERT_TRUE(recorder.begin(true));
  press_keys();
  EXPECT_EQ(recorder.take_result(), GetParam().result);
  EXPECT_FALSE(recorder.active());
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ModifierOnly,
    ::testing::Values(
        ModifierRow{"CtrlShiftFinishesAtTheFirstRelease",
                    [](auto& test) {
                      auto& m = static_cast<ModifierOnly&>(test);
                      m.feed(vk::lcontrol, true, true, false, false);
                      m.feed(vk::lshift, true, true, false, true);
                      m.wait(100);
                      m.feed(vk::lshift, false, true, false, false);
                    },
                    CapturedHotkey{0, 0, true, false, true, "Ctrl+Shift"}},
        // Auto-repeat moves the one settle timer: 600 ms after the last key-down.
        ModifierRow{"AltHeldSettlesSixHundredMillisecondsAfterTheLastRepeat",
                    [](auto& test) {
                      auto& m = static_cast<ModifierOnly&>(test);
                      m.feed(vk::lmenu, true, false, true, false);
                      m.wait(500);
                      m.feed(vk::lmenu, true, false, true, false);
                      m.wait(500);
                      EXPECT_TRUE(m.recorder.active());
                      m.wait(150);
                    },
                    CapturedHotkey{0, 0, false, true, false, "Alt"}},
        ModifierRow{"AltReleasedBeforeTheSettle",
                    [](auto& test) {
                      auto& m = static_cast<ModifierOnly&>(test);
                      m.feed(vk::lmenu, true, false, true, false);
                      m.wait(200);
                      m.feed(vk::lmenu, false, false, false, false);
                    },
                    CapturedHotkey{0, 0, false, true, false, "Alt"}},
        ModifierRow{"ALetterEndsItWithTheLetter",
                    [](auto& test) { static_cast<ModifierOnly&>(test).feed('A', true, false, false, false); },
                    CapturedHotkey{'A', 0, false, false, false, "A"}}),
    [](const auto& row) { return row.param.name; });

TEST_F(HotkeyRecorderTest, CancelReportsWhetherARecordingRan) {
  EXPECT_FALSE(recorder.cancel());
  ASSERT_TRUE(recorder.begin(false));
  EXPECT_TRUE(recorder.cancel());
  EXPECT_FALSE(recorder.active());
  desktop.advance(milliseconds(16000));
  EXPECT_TRUE(events().empty());
}

}  // namespace
}  // namespace velutrin::hotkeys
