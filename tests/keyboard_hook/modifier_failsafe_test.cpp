// The modifier failsafe in virtual time: which flags count as stuck, when the
// key-ups go out, and a flag left behind by a hook the system took away.
#include "modifier_failsafe/modifier_failsafe.h"
#include "modifier_failsafe/hook_view.h"

#include <gtest/gtest.h>

#include "hook_engine_fixture.h"
#include "input/own_input_markers.h"

namespace velutrin::keyboard_hook::testing {
namespace {

namespace vk = platform::vk;
using input::ModifierClass;
using std::chrono::milliseconds;

struct Sent {
  platform::VirtualKey vk;
  Millis at;
  friend bool operator==(const Sent&, const Sent&) = default;
};

// The key-ups the failsafe sent: each its own call, or, for a class whose
// lone key-up opens a menu (Alt, Win), all in one call between a Ctrl down
// and up of the program's, which keep the menu closed.
std::vector<Sent> key_ups(const std::vector<sim::SendInputCall>& calls, Millis since) {
  std::vector<Sent> sent;
  for (const auto& call : calls) {
    std::vector<platform::KeyEvent> keys;
    for (const auto& record : call.records) keys.push_back(std::get<platform::KeyEvent>(record));
    for (const auto& key : keys) EXPECT_EQ(key.extra_info, input::OWN_INPUT_MARKER);
    if (keys.size() > 1) {
      EXPECT_EQ(keys.front(), (platform::KeyEvent{vk::control, 0, 0, 0, input::OWN_INPUT_MARKER}));
      EXPECT_EQ(keys.back(), (platform::KeyEvent{vk::control, 0, platform::keyeventf::keyup, 0, input::OWN_INPUT_MARKER}));
      keys = std::vector<platform::KeyEvent>(keys.begin() + 1, keys.end() - 1);
    }
    for (const auto& key : keys) {
      EXPECT_EQ(key.flags, platform::keyeventf::keyup);
      EXPECT_TRUE(key.vk != vk::control || call.records.size() == 1U);
      sent.push_back({key.vk, call.at - since});
    }
  }
  return sent;
}

class FailsafeFlags {
 public:
  modifier_failsafe::HookModifierView view() {
    return {[this](ModifierClass c) { return flags_[index(c)].load(); },
            [this](ModifierClass c) { flags_[index(c)].store(false); },
            [this](ModifierClass c) { return swallowed_[index(c)].load(); },
            {},
            {}};
  }
  void set(ModifierClass c, bool on) { flags_[index(c)].store(on); }
  void swallowed(ModifierClass c, bool on) { swallowed_[index(c)].store(on); }
  [[nodiscard]] bool get(ModifierClass c) const { return flags_[index(c)].load(); }

 private:
  static std::size_t index(ModifierClass c) { return static_cast<std::size_t>(c); }
  std::array<std::atomic<bool>, 4> flags_{};
  std::array<std::atomic<bool>, 4> swallowed_{};
};

struct TimingRow {
  std::string name;
  ModifierClass modifier;
  std::vector<platform::VirtualKey> held_keys;  // physically down meanwhile
  bool swallowed_down;
  bool enabled;
  std::optional<Millis> flag_cleared_at;
  Millis watched;
  std::vector<platform::VirtualKey> released;
  Millis earliest;
  Millis latest;
};

class FailsafeTiming : public ::testing::TestWithParam<TimingRow> {
 protected:
  sim::VirtualTime time;
  sim::SimDesktop desktop{time};
  input::KeyInjector injector{desktop, desktop, time, time};
  FailsafeFlags flags;
  modifier_failsafe::ModifierFailsafe failsafe{
      modifier_failsafe::ModifierFailsafePorts{desktop, injector, time, time, flags.view()}};
};

TEST_P(FailsafeTiming, ReleasesOnlyWhatIsStuck) {
  const TimingRow& row = GetParam();
  failsafe.set_enabled(row.enabled);
  ASSERT_TRUE(failsafe.start(time));
  ASSERT_TRUE(failsafe.start(time)) << "a second start is a no-op";
  for (const auto key : row.held_keys) desktop.press(key);
  desktop.clear_send_input_calls();
  const Millis since = time.monotonic();
  flags.set(row.modifier, true);
  flags.swallowed(row.modifier, row.swallowed_down);
  if (row.flag_cleared_at) {
    desktop.advance(*row.flag_cleared_at);
    flags.set(row.modifier, false);
    desktop.advance(row.watched - *row.flag_cleared_at);
  } else {
    desktop.advance(row.watched);
  }
  const std::vector<Sent> sent = key_ups(desktop.send_input_calls(), since);
  ASSERT_EQ(sent.size(), row.released.size());
  for (std::size_t i = 0; i < sent.size(); ++i) {
    EXPECT_EQ(sent[i].vk, row.released[i]);
    EXPECT_GE(sent[i].at, row.earliest);
    EXPECT_LE(sent[i].at, row.latest);
  }
  EXPECT_EQ(flags.get(row.modifier), !row.released.empty() ? false : !row.flag_cleared_at.has_value());
  failsafe.stop();
}

INSTANTIATE_TEST_SUITE_P(
    Rows, FailsafeTiming,
    ::testing::Values(
        TimingRow{"CtrlHeldForAMinute", ModifierClass::ctrl, {vk::lcontrol}, false, true, {}, milliseconds(60000), {}, {}, {}},
        TimingRow{"StuckCtrl", ModifierClass::ctrl, {}, false, true, {}, milliseconds(2000),
                  {vk::control, vk::lcontrol, vk::rcontrol}, milliseconds(450), milliseconds(525)},
        TimingRow{"StuckAltWhileCtrlIsReallyHeld", ModifierClass::alt, {vk::rcontrol}, false, true, {}, milliseconds(2000),
                  {vk::menu, vk::lmenu, vk::rmenu}, milliseconds(450), milliseconds(525)},
        TimingRow{"StuckWin", ModifierClass::win, {}, false, true, {}, milliseconds(1000), {vk::lwin, vk::rwin},
                  milliseconds(80), milliseconds(150)},
        TimingRow{"FlagClearedAt300", ModifierClass::shift, {}, false, true, milliseconds(300), milliseconds(2000), {}, {}, {}},
        TimingRow{"SwitchedOff", ModifierClass::ctrl, {}, false, false, {}, milliseconds(5000), {}, {}, {}},
        // The hook swallowed the key-down (a hotkey, or a key held back
        // during a re-typing): the system never saw it, yet the user holds it.
        TimingRow{"WinHeldButSwallowed", ModifierClass::win, {}, true, true, {}, milliseconds(1000), {}, {}, {}}),
    [](const auto& row) { return row.param.name; });

// A hook the system took away while Ctrl was down never sees Ctrl go up: its
// flag stays set, and the failsafe lets go of Ctrl for the system.
TEST_F(HookEngineTest, AFlagLeftByALostHookIsReleasedByTheFailsafe) {
  modifier_failsafe::ModifierFailsafe failsafe{modifier_failsafe::ModifierFailsafePorts{
      desktop, injector, time, time, modifier_failsafe::hook_view(hook), &unseen_input}};
  ASSERT_TRUE(failsafe.start(time));
  desktop.open_window();
  desktop.set_hook_timeout(milliseconds(1000));
  desktop.press(vk::lcontrol);
  voice.stall_on('S', milliseconds(1500));
  desktop.press('S');
  desktop.advance(milliseconds(1000));
  desktop.release('S');
  desktop.clear_send_input_calls();
  desktop.release(vk::lcontrol);
  EXPECT_TRUE(hook.modifier_class_held(ModifierClass::ctrl)) << "the lost hook missed the key-up";
  desktop.advance(milliseconds(600));
  EXPECT_FALSE(hook.modifier_class_held(ModifierClass::ctrl));
  std::vector<platform::VirtualKey> released;
  for (const auto& sent : key_ups(desktop.send_input_calls(), Millis(0))) released.push_back(sent.vk);
  EXPECT_EQ(released, (std::vector<platform::VirtualKey>{vk::control, vk::lcontrol, vk::rcontrol}));
  failsafe.stop();
}

}  // namespace
}  // namespace velutrin::keyboard_hook::testing
