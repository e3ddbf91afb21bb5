// The re-typing on the simulated session: the exact batches, the pauses,
// partial acceptance, and the layout it leaves.
#include "autoswitch/retyper.h"

#include <gtest/gtest.h>

#include "input/key_injector.h"
#include "input/own_input_markers.h"
#include "platform/sim/sim_desktop.h"

namespace velutrin::autoswitch {
namespace {

namespace vk = platform::vk;
using std::chrono::milliseconds;

class CountingRelease final : public ModifierRelease {
 public:
  void release_all_modifiers() override { ++count; }
  int count{0};
};

class RetyperTest : public ::testing::Test {
 protected:
  template <class Body>
  void on_worker(Body body) {
    auto worker = time.spawn({.name = "retype"}, body);
    ASSERT_TRUE(worker.has_value());
    time.advance(milliseconds(5000));
    worker->join();
    desktop.settle();
  }

  sim::VirtualTime time;
  sim::SimDesktop desktop{time};
  CountingRelease release;
  SilentEngineLog log;
  Retyper retyper{RetyperPorts{desktop, desktop, desktop, desktop, time, release, log}};
};

TEST_F(RetyperTest, RetypesAWordInTheOtherLayoutWithTheExactPauses) {
  sim::SimWindow& editor = desktop.open_window();
  ASSERT_TRUE(desktop.type("ghbdtn "));
  bool done = false;
  on_worker([&] { done = retyper.replace_recent_word("ghbdtn", "привет", " ", Language::ru, true); });
  EXPECT_TRUE(done);
  EXPECT_EQ(editor.text(), "привет ");
  EXPECT_EQ(editor.layout(), sim::ru_ru_layout);
  const auto calls = desktop.send_input_calls();
  ASSERT_EQ(calls.size(), 2U);
  EXPECT_EQ(calls[0].records.size(), 14U);  // 7 Backspaces, down and up
  EXPECT_EQ(calls[0].at, milliseconds(40));
  EXPECT_EQ(calls[1].records.size(), 14U);  // g h b d t n space
  EXPECT_EQ(calls[1].at, milliseconds(85));
  for (const auto& call : calls) {
    for (const auto& record : call.records) {
      EXPECT_EQ(std::get<platform::KeyEvent>(record).extra_info, std::uint64_t{input::AUTOSWITCH_INPUT_MARKER});
    }
  }
  // Activated before the typing and again after 250 ms of settling.
  EXPECT_EQ(desktop.loaded_layouts(), (std::vector<std::string>{"00000419", "00000419"}));
  EXPECT_EQ(release.count, 2);
}

TEST_F(RetyperTest, QuestionMarkAfterASwitchToRussianIsTheCommaKey) {
  sim::SimWindow& editor = desktop.open_window();
  ASSERT_TRUE(desktop.type("ghbdtn?"));
  on_worker([&] { (void)retyper.replace_recent_word("ghbdtn", "привет", "?", Language::ru, true); });
  EXPECT_EQ(editor.text(), "привет,");
}

TEST_F(RetyperTest, PairKeysInRussianGoOutAsUnicode) {
  sim::SimWindow& editor = desktop.open_window({.layout = sim::ru_ru_layout});
  on_worker([&] { EXPECT_TRUE(retyper.type_layout_text("ok", Language::ru, false)); });
  EXPECT_EQ(editor.text(), "ok");
  const auto calls = desktop.send_input_calls();
  ASSERT_EQ(calls.size(), 1U);
  EXPECT_EQ(std::get<platform::KeyEvent>(calls[0].records[0]).flags, platform::keyeventf::unicode);
}

TEST_F(RetyperTest, PartialAcceptanceIsResentFromTheAcceptedOffsetWhileAttached) {
  sim::SimWindow& editor = desktop.open_window();
  ASSERT_TRUE(desktop.type("abcde"));
  desktop.accept_only(3, 2);  // 3 of 10, then 3 of the remaining 7
  on_worker([&] { EXPECT_TRUE(retyper.send_backspaces(5)); });
  EXPECT_EQ(editor.text(), "");
  const auto calls = desktop.send_input_calls();
  ASSERT_EQ(calls.size(), 3U);
  EXPECT_EQ(calls[1].records.size(), 7U);
  EXPECT_EQ(calls[2].records.size(), 4U);
  const auto attaches = desktop.attach_calls();
  ASSERT_EQ(attaches.size(), 2U);
  EXPECT_TRUE(attaches[0].attach);
  EXPECT_FALSE(attaches[1].attach);
}

TEST_F(RetyperTest, RefusedBatchFallsBackToSingleEvents) {
  sim::SimWindow& editor = desktop.open_window();
  ASSERT_TRUE(desktop.type("ab"));
  desktop.accept_only(0, 2);  // the batch and its attached resend take nothing
  on_worker([&] { EXPECT_TRUE(retyper.send_backspaces(2)); });
  EXPECT_EQ(editor.text(), "");
  const auto calls = desktop.send_input_calls();
  ASSERT_EQ(calls.size(), 2U + 4U);
  for (std::size_t i = 2; i < calls.size(); ++i) EXPECT_EQ(calls[i].records.size(), 1U);
  // One millisecond between the single sends.
  EXPECT_EQ(calls[3].at - calls[2].at, milliseconds(1));
}

TEST(CharToLayoutKey, UsesUsPositionsOfTheTargetLayout) {
  EXPECT_EQ(char_to_layout_key(U'п', Language::ru), (LayoutKey{'G', false}));
  EXPECT_EQ(char_to_layout_key(U'Й', Language::ru), (LayoutKey{'Q', true}));
  EXPECT_EQ(char_to_layout_key(U'х', Language::ru), (LayoutKey{vk::oem_4, false}));
  EXPECT_EQ(char_to_layout_key(U'?', Language::ru), (LayoutKey{vk::oem_2, true}));
  EXPECT_FALSE(char_to_layout_key(U'o', Language::ru));
  EXPECT_FALSE(char_to_layout_key(U',', Language::ru));
  EXPECT_FALSE(char_to_layout_key(U'п', Language::en));
  EXPECT_EQ(char_to_layout_key(U'\n', Language::en), (LayoutKey{vk::enter, false}));
  EXPECT_EQ(char_to_layout_key(U'(', Language::en), (LayoutKey{0x39, true}));
}

TEST(CanRetypeWord, RefusesSpacesLineBreaksAndLongDelimiters) {
  EXPECT_TRUE(can_retype_word("ghbdtn", " "));
  EXPECT_TRUE(can_retype_word("ghbdtn", ""));
  EXPECT_FALSE(can_retype_word("ghb dtn", " "));
  EXPECT_FALSE(can_retype_word("ghbdtn", "\r"));
  EXPECT_FALSE(can_retype_word("ghbdtn", "\n"));
  EXPECT_FALSE(can_retype_word("ghbdtn", "--"));
}

TEST(SettleTime, EighteenMillisecondsACharacterWithinBounds) {
  EXPECT_EQ(settle_time(7), milliseconds(250));
  EXPECT_EQ(settle_time(20), milliseconds(360));
  EXPECT_EQ(settle_time(60), milliseconds(900));
  EXPECT_EQ(settle_time(std::numeric_limits<std::size_t>::max()), milliseconds(900));
}

TEST_F(RetyperTest, ToggleGoesToRussianFromAnyOtherLayoutAndBack) {
  sim::SimWindow& editor = desktop.open_window({.layout = 0x04070407});
  on_worker([&] { retyper.toggle_layout(); });
  EXPECT_EQ(editor.layout(), sim::ru_ru_layout);
  on_worker([&] { retyper.toggle_layout(); });
  EXPECT_EQ(editor.layout(), sim::en_us_layout);
}

}  // namespace
}  // namespace velutrin::autoswitch
