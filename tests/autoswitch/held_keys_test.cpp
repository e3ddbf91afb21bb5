// Holding keys back during a re-typing: the decisions one by one, and a model
// of the hook, the typist and the worker on real threads, where the order in
// which the application receives the keys must be the order they were typed.
#include "autoswitch/held_keys.h"

#include <gtest/gtest.h>

#include <chrono>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "input/own_input_markers.h"

namespace velutrin::autoswitch {
namespace {

namespace vk = platform::vk;
namespace wm = platform::wm;

input::KeyEvent key(platform::VirtualKey code, std::uint64_t message = wm::keydown, std::uint32_t flags = 0,
                    std::uint64_t extra = 0) {
  return input::KeyEvent::from_hook(message, platform::KeyboardHookEvent{code, 0, flags, 0, extra});
}
input::KeyEvent replayed(platform::VirtualKey code, std::uint64_t message = wm::keydown) {
  return key(code, message, platform::llkhf::injected, input::REPLAY_INPUT_MARKER);
}
// The hold's return mark `number` as the hook sees it come back.
input::KeyEvent return_mark(std::uint16_t number) {
  return input::KeyEvent::from_hook(wm::keyup, platform::KeyboardHookEvent{input::RETURN_MARK_KEY, number,
                                                                          platform::llkhf::injected, 0,
                                                                          input::REPLAY_INPUT_MARKER});
}
// The keys of a batch, in the order they go out.
std::vector<platform::VirtualKey> keys_of(const ReplayBatch& batch) {
  std::vector<platform::VirtualKey> keys;
  for (const DeferredKeyMessage& key : batch.keys) keys.push_back(key.vk);
  return keys;
}
using Keys = std::vector<platform::VirtualKey>;
constexpr HoldDecision kPass{false, false};
constexpr HoldDecision kHold{true, false};

TEST(HeldKeys, KeysPassUntilARetypingClaimsAndOnlyOneClaimWins) {
  HeldKeys held;
  EXPECT_EQ(held.route(key('A')), kPass);
  EXPECT_TRUE(held.claim());
  EXPECT_FALSE(held.claim());
  EXPECT_EQ(held.route(key('B')), kHold);
  EXPECT_EQ(held.route(key('B', wm::keyup)), kHold);
  // What other programs inject waits in the order it came, as the
  // hardware's keys do: their Alt let through ahead of their letter would
  // open the menu.
  for (const platform::VirtualKey waiting : {vk::back, vk::packet, vk::lshift, vk::lmenu, platform::VirtualKey{'V'}}) {
    EXPECT_EQ(held.route(key(waiting, wm::keydown, platform::llkhf::injected)), kHold) << waiting;
  }
  EXPECT_EQ(held.route(key(vk::lshift)), kHold);  // the user's Shift waits
  // Only another hold's return mark passes.
  EXPECT_EQ(held.route(input::KeyEvent::from_hook(
                wm::keyup, platform::KeyboardHookEvent{input::RETURN_MARK_KEY, 7, platform::llkhf::injected, 0,
                                                       input::SHORTCUT_REPLAY_MARKER})),
            kPass);
  EXPECT_EQ(held.size(), 8U);
  const ReplayBatch batch = held.take_for_replay(true);
  EXPECT_EQ(keys_of(batch), (Keys{'B', 'B', vk::back, vk::packet, vk::lshift, vk::lmenu, 'V', vk::lshift}));
}

// A word judged after its delimiter went on is re-typed only while it still
// ends the text: a key pressed since stops the claim, a key-up or a modifier
// is no text after it. Nor is there a claim while another hold runs.
TEST(HeldKeys, AClaimForAWordAlreadyInTheTextFailsOnceAKeyWentDownAfterIt) {
  struct Row {
    const char* what;
    input::KeyEvent since;
    bool claims;
  };
  const Row rows[] = {
      {"a letter", key('B'), false},
      {"a Backspace of another program", key(vk::back, wm::keydown, platform::llkhf::injected), false},
      {"the delimiter's key-up", key(vk::space, wm::keyup), true},
      {"Shift for the next capital", key(vk::lshift), true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    HeldKeys held;
    ASSERT_EQ(held.route(key(vk::space)), kPass);
    const std::uint64_t pressed = held.keys_pressed();
    ASSERT_EQ(held.route(row.since), kPass);
    EXPECT_EQ(held.claim_if_no_key_since(pressed), row.claims);
    // Claimed, every key after it waits for the re-typing.
    if (row.claims) {
      EXPECT_EQ(held.route(key('C')), kHold);
    }
  }
  HeldKeys busy;
  const std::uint64_t pressed = busy.keys_pressed();
  ASSERT_TRUE(busy.claim());
  EXPECT_FALSE(busy.claim_if_no_key_since(pressed));
}

TEST(HeldKeys, KeysTypedWhileTheReplayIsOnItsWayWaitBehindIt) {
  HeldKeys held;
  ASSERT_TRUE(held.claim());
  ASSERT_EQ(held.route(key('A')), kHold);
  const ReplayBatch first = held.take_for_replay(true);
  ASSERT_EQ(first.keys.size(), 1U);
  EXPECT_EQ(first.keys[0].vk, 'A');
  EXPECT_TRUE(held.active());

  // B reaches the hook before the replayed A: it was typed after A, so it waits.
  EXPECT_EQ(held.route(key('B')), kHold);
  // A comes back: it passes, and B is now due.
  EXPECT_EQ(held.route(replayed('A')), (HoldDecision{false, true}));
  // C comes after A in the stream: it still waits behind B, and asks no second release.
  EXPECT_EQ(held.route(key('C')), kHold);
  const ReplayBatch second = held.take_for_replay(false);
  ASSERT_EQ(second.keys.size(), 2U);
  EXPECT_EQ(second.keys[0].vk, 'B');
  EXPECT_EQ(second.keys[1].vk, 'C');
  EXPECT_EQ(held.route(replayed('B')), kPass);
  EXPECT_EQ(held.route(replayed('C')), kPass);
  EXPECT_FALSE(held.active());
  EXPECT_EQ(held.route(key('D')), kPass);
}

// Input went by unseen while keys were held: a held modifier key-down without
// its key-up gets one, so the replay leaves nothing down nobody holds, and
// the keys typed under it keep it. One with nothing under it loses its
// key-down instead (a tap of Alt or Win opens a menu); one pressed after the
// unseen input is the user's and is left as it is.
TEST(HeldKeys, ModifiersHeldWhenInputWentByUnseenAreClosedOrDropped) {
  struct Case {
    std::string name;
    std::vector<input::KeyEvent> keys;
    std::vector<platform::VirtualKey> pressed_after;
    std::vector<std::pair<platform::VirtualKey, std::uint32_t>> replayed;
  };
  const std::vector<Case> cases{
      {"Alt alone, repeating", {key(vk::lmenu, wm::syskeydown), key(vk::lmenu, wm::syskeydown)}, {}, {}},
      {"Alt with V under it", {key(vk::lmenu, wm::syskeydown), key('V', wm::syskeydown), key('V', wm::syskeyup)}, {},
       {{vk::lmenu, wm::syskeydown}, {'V', wm::syskeydown}, {'V', wm::syskeyup}, {vk::lmenu, wm::syskeyup}}},
      {"Shift alone, a letter before it", {key('A'), key('A', wm::keyup), key(vk::lshift)}, {},
       {{'A', wm::keydown}, {'A', wm::keyup}}},
      {"Ctrl let go of as seen", {key(vk::lcontrol), key('S'), key('S', wm::keyup), key(vk::lcontrol, wm::keyup)}, {},
       {{vk::lcontrol, wm::keydown}, {'S', wm::keydown}, {'S', wm::keyup}, {vk::lcontrol, wm::keyup}}},
      {"Ctrl pressed after the unseen input", {key(vk::lcontrol), key('S')}, {vk::lcontrol},
       {{vk::lcontrol, wm::keydown}, {'S', wm::keydown}}},
  };
  for (const Case& c : cases) {
    HeldKeys held;
    ASSERT_TRUE(held.claim());
    for (const input::KeyEvent& event : c.keys) ASSERT_EQ(held.route(event), kHold) << c.name;
    held.close_held_modifiers(c.pressed_after);
    std::vector<std::pair<platform::VirtualKey, std::uint32_t>> replayed;
    for (const DeferredKeyMessage& sent : held.take_for_replay(true).keys) replayed.emplace_back(sent.vk, sent.message);
    EXPECT_EQ(replayed, c.replayed) << c.name;
  }
}

TEST(HeldKeys, ARetypingStartedByAReplayedKeyHoldsTheRestOfTheReplayFirst) {
  HeldKeys held;
  ASSERT_TRUE(held.claim());
  for (const platform::VirtualKey code : {platform::VirtualKey{'A'}, platform::VirtualKey{'B'}}) ASSERT_EQ(held.route(key(code)), kHold);
  const ReplayBatch batch = held.take_for_replay(true);
  ASSERT_EQ(batch.keys.size(), 2U);
  EXPECT_EQ(held.route(key('X')), kHold);  // typed after the replay was taken
  EXPECT_EQ(held.route(replayed('A')), kPass);
  // The replayed A finished a word that is re-typed in turn.
  ASSERT_TRUE(held.claim());
  // A release that falls due meanwhile leaves the new re-typing alone.
  EXPECT_TRUE(held.take_for_replay(false).keys.empty());
  EXPECT_EQ(held.route(replayed('B')), kHold);
  const ReplayBatch next = held.take_for_replay(true);
  ASSERT_EQ(next.keys.size(), 2U);
  EXPECT_EQ(next.keys[0].vk, 'B');  // typed before X
  EXPECT_EQ(next.keys[1].vk, 'X');
}

TEST(HeldKeys, TheKeyThatClaimedGoesFirst) {
  HeldKeys held;
  ASSERT_TRUE(held.claim());
  held.hold_claimed(key(vk::enter));
  ASSERT_EQ(held.route(key('A')), kHold);
  const ReplayBatch batch = held.take_for_replay(true);
  ASSERT_EQ(batch.keys.size(), 2U);
  EXPECT_EQ(batch.keys[0].vk, vk::enter);
}

TEST(HeldKeys, AReplayThatDoesNotComeBackStopsBeingWaitedFor) {
  HeldKeys held;
  ASSERT_TRUE(held.claim());
  ASSERT_EQ(held.route(key('A')), kHold);
  const ReplayBatch batch = held.take_for_replay(true);
  EXPECT_EQ(held.route(key('B')), kHold);
  EXPECT_TRUE(held.give_up_mark(batch.mark));
  EXPECT_EQ(held.take_for_replay(false).keys.size(), 1U);

  HeldKeys unsent;
  ASSERT_TRUE(unsent.claim());
  ASSERT_EQ(unsent.route(key('A')), kHold);
  const ReplayBatch refused = unsent.take_for_replay(true);
  EXPECT_FALSE(unsent.unsent(refused.serial, 1));  // nothing else held: idle again
  EXPECT_FALSE(unsent.active());
}

// On a busy PC the system's queue can hold the program's keys for seconds
// behind keys the user typed before them: those reach the hook after a
// re-typing has ended, and wait, with every key after them, until the
// re-typing's return mark is back.
TEST(HeldKeys, KeysWaitAfterARetypingUntilItsReturnMarkComesBack) {
  HeldKeys held;
  ASSERT_TRUE(held.claim());
  ASSERT_EQ(held.route(key('A')), kHold);
  const std::uint16_t mark = held.new_return_mark();
  EXPECT_TRUE(held.take_for_replay(true).keys.empty());
  EXPECT_EQ(held.route(key('B')), kHold);
  EXPECT_EQ(held.route(key('C')), kHold);
  // Another hold's mark waits for nothing of this one.
  EXPECT_EQ(held.route(key(input::RETURN_MARK_KEY, wm::keyup, platform::llkhf::injected,
                            input::SHORTCUT_REPLAY_MARKER)),
            kPass);
  EXPECT_EQ(held.route(return_mark(mark)), (HoldDecision{true, true}));
  EXPECT_EQ(keys_of(held.take_for_replay(false)), (Keys{'A', 'B', 'C'}));
}

// A replayed key that another program's hook took never comes back; the
// batch's return mark, which comes after it, says it is not on its way. A
// key still on its way is waited for however late it comes.
TEST(HeldKeys, ABatchIsBackWhenItsReturnMarkIsThoughAnotherHookTookOneOfItsKeys) {
  HeldKeys held;
  ASSERT_TRUE(held.claim());
  ASSERT_EQ(held.route(key('A')), kHold);
  ASSERT_EQ(held.route(key('B')), kHold);
  const ReplayBatch batch = held.take_for_replay(true);
  ASSERT_EQ(batch.keys.size(), 2U);
  EXPECT_EQ(held.route(replayed('A')), kPass);
  EXPECT_EQ(held.route(key('C')), kHold);
  EXPECT_TRUE(held.active());
  EXPECT_EQ(held.route(return_mark(batch.mark)), (HoldDecision{true, true}));
  const ReplayBatch next = held.take_for_replay(false);
  ASSERT_EQ(next.keys.size(), 1U);
  EXPECT_EQ(next.keys[0].vk, 'C');
}

// The program's typing waits for its turn while a re-typing runs. The keys
// the user typed before it asked go out first; those typed after wait for
// it; and two turns come in the order they were asked for, however often
// the later one asks.
TEST(HeldKeys, TurnsComeInOrderAfterTheKeysTypedBeforeThem) {
  HeldKeys held;
  ASSERT_TRUE(held.claim());
  ASSERT_EQ(held.route(key('A')), kHold);
  const std::uint64_t first = held.ask_for_turn();
  ASSERT_EQ(held.route(key('B')), kHold);
  const std::uint64_t second = held.ask_for_turn();
  EXPECT_EQ(held.claim_turn(second), TurnState::waiting);
  EXPECT_EQ(held.claim_turn(first), TurnState::next);

  EXPECT_EQ(keys_of(held.take_for_replay(true)), (Keys{'A'}));
  EXPECT_EQ(held.claim_turn(first), TurnState::next) << "A is still on its way";
  EXPECT_EQ(held.route(replayed('A')), kPass);
  EXPECT_EQ(held.claim_turn(second), TurnState::waiting);
  EXPECT_EQ(held.claim_turn(first), TurnState::granted);
  EXPECT_EQ(held.route(key('C')), kHold) << "typed while the first turn types";

  // After the first turn its mark comes back; B and C were typed after the
  // second turn asked or while the first typed, and wait for it too.
  const std::uint16_t mark = held.new_return_mark();
  EXPECT_TRUE(held.take_for_replay(true).keys.empty());
  EXPECT_EQ(held.route(return_mark(mark)), kHold);
  EXPECT_EQ(held.claim_turn(second), TurnState::granted);
  EXPECT_EQ(held.size(), 2U);
  EXPECT_EQ(held.new_return_mark(), mark + 1);
  EXPECT_TRUE(held.take_for_replay(true).keys.empty());
  EXPECT_EQ(held.route(return_mark(static_cast<std::uint16_t>(mark + 1))), (HoldDecision{true, true}));
  EXPECT_EQ(keys_of(held.take_for_replay(false)), (Keys{'B', 'C'}));
}

// A shortcut the hook takes from the keys sent again (Alt+V among them) asks
// for its turn at that key: the keys of the replay still coming back were
// typed after it and wait for its typing, ahead of those typed since.
TEST(HeldKeys, ATurnAskedAtAReplayedKeyHoldsTheRestOfTheReplayBehindIt) {
  HeldKeys held;
  EXPECT_FALSE(held.ask_for_turn_at_replayed_key().has_value()) << "nothing on its way back";
  ASSERT_TRUE(held.claim());
  for (const char code : {'V', 'O', 'K'}) ASSERT_EQ(held.route(key(static_cast<platform::VirtualKey>(code))), kHold);
  ASSERT_EQ(keys_of(held.take_for_replay(true)), (Keys{'V', 'O', 'K'}));
  EXPECT_EQ(held.route(replayed('V')), kPass);
  const std::optional<std::uint64_t> turn = held.ask_for_turn_at_replayed_key();
  ASSERT_TRUE(turn.has_value());
  EXPECT_EQ(held.route(replayed('O')), kHold);
  EXPECT_EQ(held.route(key('X')), kHold) << "typed after the replay went out";
  EXPECT_EQ(held.claim_turn(*turn), TurnState::next) << "K is still on its way";
  EXPECT_EQ(held.route(replayed('K')), kHold);
  EXPECT_EQ(held.claim_turn(*turn), TurnState::granted);
  // The shortcut was typed; once its mark is back the held keys follow it.
  const std::uint16_t mark = held.new_return_mark();
  EXPECT_TRUE(held.take_for_replay(true).keys.empty());
  EXPECT_EQ(held.route(return_mark(mark)), (HoldDecision{true, true}));
  EXPECT_EQ(keys_of(held.take_for_replay(false)), (Keys{'O', 'K', 'X'}));
}

// A click waits in the queue with the keys and goes out again between them,
// as a mouse record; an Alt key-up after it still keeps the menu shut.
TEST(HeldKeys, AClickWaitsWithTheKeysAndGoesOutAgainInItsPlace) {
  HeldKeys held;
  ASSERT_TRUE(held.claim());
  const auto click = [](std::uint32_t message) {
    input::KeyEvent event;
    event.message = message;
    event.vk = vk::lbutton;
    return event;
  };
  ASSERT_EQ(held.route(key(vk::lmenu, wm::syskeydown)), kHold);
  ASSERT_EQ(held.route(key('V', wm::syskeydown)), kHold);
  ASSERT_EQ(held.route(click(wm::lbuttondown)), kHold);
  ASSERT_EQ(held.route(click(wm::lbuttonup)), kHold);
  ASSERT_EQ(held.route(key('V', wm::syskeyup)), kHold);
  ASSERT_EQ(held.route(key(vk::lmenu, wm::keyup)), kHold);
  const ReplayBatch batch = held.take_for_replay(true);
  input::AltMenuGuard guard;
  const std::vector<platform::InputRecord> records = replay_records(batch.keys, input::REPLAY_INPUT_MARKER, guard);
  std::vector<std::string> order;
  for (const platform::InputRecord& record : records) {
    if (const auto* mouse = std::get_if<platform::MouseEvent>(&record)) {
      EXPECT_EQ(mouse->extra_info, input::REPLAY_INPUT_MARKER);
      order.push_back(mouse->flags == platform::mouseeventf::leftdown ? "click down"
                      : mouse->flags == platform::mouseeventf::leftup ? "click up"
                                                                      : "other button");
      continue;
    }
    const auto& typed = std::get<platform::KeyEvent>(record);
    const bool up = (typed.flags & platform::keyeventf::keyup) != 0;
    order.push_back(std::to_string(typed.vk) + (up ? " up" : " down"));
  }
  const std::string alt = std::to_string(vk::lmenu);
  const std::string mask = std::to_string(input::MENU_MASK_KEY);
  EXPECT_EQ(order, (std::vector<std::string>{alt + " down", "86 down", "click down", "click up", "86 up",
                                             mask + " down", mask + " up", alt + " up"}));
  EXPECT_EQ(input::marked_from(records, 0, input::REPLAY_INPUT_MARKER), 6U);
}

// A turn given up before it came leaves the line; one that came meanwhile is
// the caller's all the same.
TEST(HeldKeys, ATurnGivenUpLetsTheNextOneCome) {
  HeldKeys held;
  ASSERT_TRUE(held.claim());
  const std::uint64_t first = held.ask_for_turn();
  const std::uint64_t second = held.ask_for_turn();
  const std::uint64_t third = held.ask_for_turn();
  EXPECT_FALSE(held.withdraw_turn_request(second));
  EXPECT_FALSE(held.withdraw_turn_request(first));
  EXPECT_EQ(held.claim_turn(third), TurnState::next);
  EXPECT_TRUE(held.take_for_replay(true).keys.empty());
  EXPECT_TRUE(held.withdraw_turn_request(third));
  EXPECT_EQ(held.route(key('A')), kHold) << "the turn is taken";
}

// The remapped shortcut's hold sits before the re-typing's in the hook: the
// keys the re-typing's hold sends again passed it once already, before any
// key it holds now was typed, and pass.
TEST(HeldKeys, KeysALaterHoldSendsAgainPassAnEarlierHold) {
  HeldKeys earlier(input::SHORTCUT_REPLAY_MARKER, input::REPLAY_INPUT_MARKER);
  ASSERT_TRUE(earlier.claim());
  EXPECT_EQ(earlier.route(key('D')), kHold);
  EXPECT_EQ(earlier.route(replayed('A')), kPass);
  EXPECT_EQ(earlier.route(replayed('A', wm::keyup)), kPass);
  // The other way round they are typed keys, held in their order.
  HeldKeys later;
  ASSERT_TRUE(later.claim());
  EXPECT_EQ(later.route(key('A', wm::keydown, platform::llkhf::injected, input::SHORTCUT_REPLAY_MARKER)), kHold);
  EXPECT_EQ(earlier.size(), 1U);
}

TEST(HeldKeys, AtMost512KeyDownsButKeyUpsKeepComing) {
  HeldKeys held;
  ASSERT_TRUE(held.claim());
  for (int i = 0; i < 513; ++i) (void)held.route(key('A'));
  EXPECT_EQ(held.size(), 512U);
  (void)held.route(key('A', wm::keyup));
  EXPECT_EQ(held.size(), 513U);
  held.drop_key_downs();
  EXPECT_EQ(held.size(), 1U);
}

// The hook sees one stream of events in order: the typist's keys and the
// worker's replays, appended as SendInput appends them. The application gets
// what the hook lets pass. Whatever the interleaving of the three threads, it
// must get every typed key exactly once, in the order typed.
TEST(HeldKeys, ThreadsNeverLoseOrReorderAKey) {
  for (std::uint32_t seed = 1; seed <= 6; ++seed) {
    HeldKeys held;
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::pair<int, bool>> stream;  // key number, replayed
    std::vector<int> received;
    bool release_due = false;
    bool typing_done = false;
    constexpr int kKeys = 2000;
    const auto push = [&](int number, bool is_replay) {
      const std::lock_guard lock(mutex);
      stream.emplace_back(number, is_replay);
      changed.notify_all();
    };
    const auto release = [&](bool ended) {
      const ReplayBatch batch = held.take_for_replay(ended);
      for (const DeferredKeyMessage& message : batch.keys) push(message.scan, true);
    };

    std::thread hook([&] {
      for (;;) {
        std::pair<int, bool> next;
        {
          std::unique_lock lock(mutex);
          changed.wait(lock, [&] { return !stream.empty() || (typing_done && !held.active()); });
          if (stream.empty()) return;
          next = stream.front();
          stream.pop_front();
        }
        const auto code = static_cast<std::uint32_t>(next.first);
        const input::KeyEvent event = next.second
            ? input::KeyEvent::from_hook(wm::keydown, {'A', code, platform::llkhf::injected, 0,
                                                       input::REPLAY_INPUT_MARKER})
            : input::KeyEvent::from_hook(wm::keydown, {'A', code, 0, 0, 0});
        const HoldDecision decision = held.route(event);
        const std::lock_guard lock(mutex);
        if (!decision.hold) received.push_back(next.first);
        if (decision.release_due) release_due = true;
        changed.notify_all();
      }
    });
    std::thread worker([&] {
      std::mt19937 random(seed);
      for (;;) {
        bool due = false;
        bool done = false;
        {
          const std::lock_guard lock(mutex);
          due = std::exchange(release_due, false);
          done = typing_done;
        }
        if (due) release(false);
        if (!done && random() % 4 == 0 && held.claim()) {
          std::this_thread::yield();
          release(true);
        }
        std::unique_lock lock(mutex);
        if (typing_done && !release_due && !held.active() && stream.empty()) {
          changed.notify_all();
          return;
        }
        // Rest until the hook or the typist moves, or a moment passes: a
        // worker spinning on the lock starved them on a machine of few cores.
        changed.wait_for(lock, std::chrono::milliseconds(1));
      }
    });
    std::mt19937 random(seed * 7919U);
    for (int i = 0; i < kKeys; ++i) {
      {
        // A typist is slow next to the hook and a re-typing: only a few keys
        // are ever typed and not yet in the application (hundreds would
        // overflow the held-key limit).
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return static_cast<std::size_t>(i) < received.size() + 32; });
      }
      push(i, false);
      if (random() % 8 == 0) std::this_thread::yield();
    }
    {
      const std::lock_guard lock(mutex);
      typing_done = true;
      changed.notify_all();
    }
    worker.join();
    {
      const std::lock_guard lock(mutex);
      changed.notify_all();
    }
    hook.join();
    ASSERT_EQ(received.size(), static_cast<std::size_t>(kKeys))
        << "seed " << seed << " held " << held.size() << " phase " << static_cast<int>(held.phase());
    for (int i = 0; i < kKeys; ++i) {
      if (received[static_cast<std::size_t>(i)] != i) {
        std::string around;
        for (int j = std::max(0, i - 5); j < std::min(kKeys, i + 10); ++j) around += std::to_string(received[static_cast<std::size_t>(j)]) + " ";
        FAIL() << "seed " << seed << " at " << i << ": " << around;
      }
    }
  }
}

}  // namespace
}  // namespace velutrin::autoswitch
