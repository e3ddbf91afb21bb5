// One suite over the input facilities, run against every session that serves
// them: the simulated session on Linux and the real one on Windows (under
// Wine here). The expectations are what Windows does; the simulation is held
// to them, and where a system is known to differ from Windows its session
// says so with the reason, and only that check is skipped there.
//
// A session type provides:
//   InputPorts ports();
//   Spawner& spawner();                    // threads that use the session
//   bool eventually(const std::function<bool()>& done);  // lets the session
//                                          // deliver; true once done holds
//   void quiesce();                        // lets everything sent so far be
//                                          // delivered, before a check that
//                                          // something did not happen
//   std::optional<std::string> differs(Difference) const;  // why not Windows
//
// On a real desktop other programs' input passes the hooks too: every event
// the suite sends carries one of its own markers, and the hooks record only
// those. The keys are F13 to F24, which no keyboard here has.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "input_port_thread.h"

namespace velutrin::platform::testing {

enum class Difference {
  // The events of one send_input call can be interleaved with those of a
  // call on another thread.
  send_input_calls_interleave,
  // Registering an id again with another chord drops the id's first chord.
  hotkey_id_reregistration_replaces,
  // mod::norepeat is not honoured: a held key's repeats fire the hotkey again.
  hotkey_norepeat_ignored,
  // Releasing Alt alone reaches the hooks as wm::keyup.
  alt_release_is_plain_key_up,
  // llkhf::altdown is never set.
  no_alt_down_flag,
  // A right Shift is recorded as the left one in the key state.
  right_shift_state_is_left,
};

namespace conformance {

inline constexpr std::uint64_t kMarker = 0xC0DE'5EED'0000'0011ULL;       // needs all 64 bits
inline constexpr std::uint64_t kShortMarker = 0x7E57'0032ULL;            // a 32-bit value
inline constexpr std::uint64_t kSwallowMarker = 0xC0DE'5EED'0000'0022ULL;  // hooks swallow these
inline constexpr std::uint64_t kBatchMarkers = 0xC0DE'5EED'0001'0000ULL;  // + sender * 1000 + batch
inline constexpr int kSenders = 2;
inline constexpr int kBatchesPerSender = 40;

inline constexpr VirtualKey f13 = 0x7C;
inline constexpr VirtualKey f14 = 0x7D;
inline constexpr VirtualKey f15 = 0x7E;
inline constexpr VirtualKey f16 = 0x7F;
inline constexpr VirtualKey f17 = 0x80;
inline constexpr VirtualKey f18 = 0x81;
inline constexpr VirtualKey f19 = 0x82;
inline constexpr VirtualKey f20 = 0x83;
inline constexpr VirtualKey f21 = 0x84;
inline constexpr VirtualKey f22 = 0x85;
inline constexpr VirtualKey f23 = 0x86;
inline constexpr VirtualKey f24 = 0x87;

inline InputRecord key_down(VirtualKey key, std::uint64_t marker = kMarker) {
  return KeyEvent{.vk = key, .scan = 0, .flags = 0, .time = 0, .extra_info = marker};
}
inline InputRecord key_up(VirtualKey key, std::uint64_t marker = kMarker) {
  return KeyEvent{.vk = key, .scan = 0, .flags = keyeventf::keyup, .time = 0, .extra_info = marker};
}
// A modifier as a keyboard sends it: with the scan code (and the extended
// flag) that tells its side.
inline constexpr std::uint16_t kLeftShiftScan = 0x2A;
inline constexpr std::uint16_t kRightShiftScan = 0x36;
inline constexpr std::uint16_t kControlScan = 0x1D;
inline KeyEvent sided(VirtualKey key, std::uint16_t scan, bool up, bool extended = false) {
  return KeyEvent{.vk = key,
                  .scan = scan,
                  .flags = (up ? keyeventf::keyup : 0U) | (extended ? keyeventf::extendedkey : 0U),
                  .time = 0,
                  .extra_info = kMarker};
}
inline InputRecord mouse(std::uint32_t flags, std::uint32_t data = 0, std::int32_t dx = 0) {
  return MouseEvent{.dx = dx, .dy = 0, .mouse_data = data, .flags = flags, .time = 0, .extra_info = kMarker};
}

inline std::set<std::uint64_t> all_markers() {
  std::set<std::uint64_t> markers{kMarker, kShortMarker, kSwallowMarker};
  for (int sender = 0; sender < kSenders; ++sender) {
    for (int batch = 0; batch < kBatchesPerSender; ++batch) {
      markers.insert(kBatchMarkers + static_cast<std::uint64_t>(sender * 1000 + batch));
    }
  }
  return markers;
}

// The key messages a thread received as (message, wparam, lparam).
inline std::vector<ThreadMessage> hotkey_messages(const PortThread& thread) {
  std::vector<ThreadMessage> hotkeys;
  for (const auto& message : thread.messages()) {
    if (message.message == wm::hotkey) hotkeys.push_back(message);
  }
  return hotkeys;
}

inline std::int64_t hotkey_lparam(std::uint32_t modifiers, VirtualKey key) {
  return static_cast<std::int64_t>(modifiers | (static_cast<std::uint32_t>(key) << 16U));
}

}  // namespace conformance

// Keys sent one call at a time, as a typist presses them: Alt alone, Ctrl
// with Alt, and F10. `message` is what the hooks see; `alt_down` whether the
// event comes with Alt held (not asked of the Alt key's own events).
struct TypedKey {
  InputRecord record;
  std::uint64_t message;
  std::optional<bool> alt_down;
  bool alt_release{false};
};

inline std::vector<TypedKey> alt_and_f10_keys() {
  using namespace conformance;
  return {
      {key_down(vk::lmenu), wm::syskeydown, std::nullopt},
      {key_down(f15), wm::syskeydown, true},
      {key_up(f15), wm::syskeyup, true},
      {key_up(vk::lmenu), wm::syskeyup, std::nullopt, true},
      {key_down(vk::lcontrol), wm::keydown, false},
      {key_down(vk::lmenu), wm::keydown, std::nullopt},
      {key_down(f15), wm::keydown, true},
      {key_up(f15), wm::keyup, true},
      {key_up(vk::lmenu), wm::keyup, std::nullopt},
      {key_up(vk::lcontrol), wm::keyup, false},
      {key_down(vk::f10), wm::syskeydown, false},
      {key_up(vk::f10), wm::syskeyup, false},
  };
}

template <class Session>
class InputPortsConformance : public ::testing::Test {
 protected:
  std::unique_ptr<PortThread> start_thread() {
    auto thread = std::make_unique<PortThread>(
        PortThreadSession{session.ports(), session.spawner(),
                          [this](const std::function<bool()>& done) { return session.eventually(done); }},
        conformance::all_markers());
    EXPECT_TRUE(thread->running()) << "the thread did not start its message loop";
    return thread;
  }
  SendInputResult send(std::initializer_list<InputRecord> records) {
    const std::vector<InputRecord> batch(records);
    return session.ports().injection.send_input(batch);
  }
  bool eventually(const std::function<bool()>& done) { return session.eventually(done); }
  bool down(VirtualKey key) { return session.ports().key_state.is_down(key); }
  // Sends each key by its own call to a fresh hook and returns what the hook
  // saw.
  std::vector<PortThread::Seen> type_one_by_one(const std::vector<TypedKey>& keys) {
    auto hook = start_thread();
    EXPECT_TRUE(hook->install_keyboard_hook());
    for (const auto& key : keys) {
      const InputRecord one[] = {key.record};
      EXPECT_EQ(session.ports().injection.send_input(one).accepted, 1U);
    }
    EXPECT_TRUE(eventually([&] { return hook->seen_keys().size() >= keys.size(); }));
    return hook->seen_keys();
  }

  Session session;
};

TYPED_TEST_SUITE_P(InputPortsConformance);

#define VELUTRIN_SKIP_WHERE_SYSTEM_DIFFERS(difference) \
  if (const auto why = this->session.differs(difference)) GTEST_SKIP() << *why

TYPED_TEST_P(InputPortsConformance, HookRunsOnItsThreadAndSeesInjectedEventsWithTheirMarkers) {
  using namespace conformance;
  auto hook = this->start_thread();
  ASSERT_TRUE(hook->install_keyboard_hook());
  const auto sent = this->send({key_down(f13), key_up(f13), key_down(f14, kShortMarker), key_up(f14, kShortMarker)});
  EXPECT_EQ(sent.accepted, 4U) << sent.error.describe();
  ASSERT_TRUE(this->eventually([&] { return hook->seen_keys().size() >= 4; }));
  struct Expected {
    std::uint64_t message;
    VirtualKey key;
    std::uint64_t marker;
  };
  const Expected expected[] = {{wm::keydown, f13, kMarker},
                               {wm::keyup, f13, kMarker},
                               {wm::keydown, f14, kShortMarker},
                               {wm::keyup, f14, kShortMarker}};
  const auto seen = hook->seen_keys();
  ASSERT_EQ(seen.size(), 4U);
  for (std::size_t i = 0; i < seen.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(seen[i].on_thread, hook->id()) << "a low-level hook runs on the thread that installed it";
    EXPECT_EQ(seen[i].message, expected[i].message);
    EXPECT_EQ(seen[i].key.vk_code, expected[i].key);
    EXPECT_EQ(seen[i].key.extra_info, expected[i].marker);
    EXPECT_NE(seen[i].key.flags & llkhf::injected, 0U);
    EXPECT_EQ((seen[i].key.flags & llkhf::up) != 0, expected[i].message == wm::keyup);
  }
}

TYPED_TEST_P(InputPortsConformance, UnicodeEventsReachTheHookAsPacketsCarryingTheirCodeUnit) {
  using namespace conformance;
  auto hook = this->start_thread();
  ASSERT_TRUE(hook->install_keyboard_hook());
  const auto sent = this->send({KeyEvent{.vk = 0, .scan = 0x0436, .flags = keyeventf::unicode, .extra_info = kMarker},
                                KeyEvent{.vk = 0,
                                         .scan = 0x0436,
                                         .flags = keyeventf::unicode | keyeventf::keyup,
                                         .extra_info = kMarker}});
  EXPECT_EQ(sent.accepted, 2U) << sent.error.describe();
  ASSERT_TRUE(this->eventually([&] { return hook->seen_keys().size() >= 2; }));
  const auto seen = hook->seen_keys();
  EXPECT_EQ(seen[0].message, wm::keydown);
  EXPECT_EQ(seen[1].message, wm::keyup);
  for (const auto& event : seen) {
    EXPECT_EQ(event.key.vk_code, vk::packet);
    EXPECT_EQ(event.key.scan_code, 0x0436U);
    EXPECT_NE(event.key.flags & llkhf::injected, 0U);
  }
}

// Alt held without Ctrl, and F10, make the system variants of the key
// messages.
TYPED_TEST_P(InputPortsConformance, SystemKeyMessagesComeWithAltWithoutCtrlAndWithF10) {
  const auto keys = alt_and_f10_keys();
  const auto seen = this->type_one_by_one(keys);
  ASSERT_EQ(seen.size(), keys.size());
  for (std::size_t i = 0; i < seen.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(seen[i].key.vk_code, std::get<KeyEvent>(keys[i].record).vk);
    if (!keys[i].alt_release) {
      EXPECT_EQ(seen[i].message, keys[i].message);
    }
  }
}

// Releasing Alt while Ctrl is up is a system key-up as well.
TYPED_TEST_P(InputPortsConformance, ReleasingAltAloneIsASystemKeyUp) {
  VELUTRIN_SKIP_WHERE_SYSTEM_DIFFERS(Difference::alt_release_is_plain_key_up);
  const auto keys = alt_and_f10_keys();
  const auto seen = this->type_one_by_one(keys);
  ASSERT_EQ(seen.size(), keys.size());
  for (std::size_t i = 0; i < seen.size(); ++i) {
    if (keys[i].alt_release) {
      EXPECT_EQ(seen[i].message, wm::syskeyup) << i;
    }
  }
}

// A key pressed or released while Alt is held says so in its flags.
TYPED_TEST_P(InputPortsConformance, EventsWhileAltIsHeldCarryTheAltDownFlag) {
  VELUTRIN_SKIP_WHERE_SYSTEM_DIFFERS(Difference::no_alt_down_flag);
  const auto keys = alt_and_f10_keys();
  const auto seen = this->type_one_by_one(keys);
  ASSERT_EQ(seen.size(), keys.size());
  for (std::size_t i = 0; i < seen.size(); ++i) {
    if (keys[i].alt_down) {
      EXPECT_EQ((seen[i].key.flags & llkhf::altdown) != 0, *keys[i].alt_down) << i;
    }
  }
}

// The key state follows only what no hook swallowed: a swallowed press leaves
// the key up, and a swallowed release leaves it down.
TYPED_TEST_P(InputPortsConformance, KeyStateChangesOnlyForEventsNoHookSwallowed) {
  using namespace conformance;
  auto hook = this->start_thread();
  ASSERT_TRUE(
      hook->install_keyboard_hook([](const PortThread::Seen& event) { return event.key.extra_info == kSwallowMarker; }));
  struct Step {
    InputRecord record;
    std::map<VirtualKey, bool> down_after;
  };
  const Step steps[] = {
      {key_down(f16), {{f16, true}}},
      {key_up(f16, kSwallowMarker), {{f16, true}}},
      {key_up(f16), {{f16, false}}},
      {key_down(f17, kSwallowMarker), {{f17, false}}},
      {key_up(f17, kSwallowMarker), {{f17, false}}},
      {sided(vk::lshift, kLeftShiftScan, false), {{vk::shift, true}, {vk::lshift, true}}},
      {sided(vk::lshift, kLeftShiftScan, true), {{vk::shift, false}, {vk::lshift, false}}},
      {sided(vk::lcontrol, kControlScan, false), {{vk::control, true}, {vk::lcontrol, true}, {vk::rcontrol, false}}},
      {sided(vk::lcontrol, kControlScan, true), {{vk::control, false}, {vk::lcontrol, false}}},
  };
  std::size_t count = 0;
  for (const auto& step : steps) {
    SCOPED_TRACE(count);
    const InputRecord one[] = {step.record};
    ASSERT_EQ(this->session.ports().injection.send_input(one).accepted, 1U);
    ++count;
    ASSERT_TRUE(this->eventually([&] { return hook->seen_keys().size() >= count; }));
    for (const auto& [key, expected] : step.down_after) {
      EXPECT_TRUE(this->eventually([&] { return this->down(key) == expected; }))
          << "key " << key << " should be " << (expected ? "down" : "up");
    }
  }
}

// The state of the generic Shift follows both sides; each side has its own.
TYPED_TEST_P(InputPortsConformance, RightShiftIsKeptApartFromLeftShift) {
  using namespace conformance;
  VELUTRIN_SKIP_WHERE_SYSTEM_DIFFERS(Difference::right_shift_state_is_left);
  const InputRecord down[] = {sided(vk::rshift, kRightShiftScan, false)};
  ASSERT_EQ(this->session.ports().injection.send_input(down).accepted, 1U);
  EXPECT_TRUE(this->eventually([&] { return this->down(vk::rshift); }));
  EXPECT_TRUE(this->down(vk::shift));
  EXPECT_FALSE(this->down(vk::lshift));
  const InputRecord up[] = {sided(vk::rshift, kRightShiftScan, true)};
  ASSERT_EQ(this->session.ports().injection.send_input(up).accepted, 1U);
  EXPECT_TRUE(this->eventually([&] { return !this->down(vk::rshift) && !this->down(vk::shift); }));
}

// The keyboard hook reads all modifiers in one call per event: that call
// must give what asking key by key gives.
TYPED_TEST_P(InputPortsConformance, ModifiersReadTogetherAgreeWithKeyByKey) {
  using namespace conformance;
  const VirtualKey modifiers[] = {vk::control, vk::lcontrol, vk::rcontrol, vk::menu,  vk::lmenu, vk::rmenu,
                                  vk::shift,   vk::lshift,   vk::rshift,   vk::lwin,  vk::rwin};
  const auto agree = [&] {
    std::uint16_t together[std::size(modifiers)] = {};
    this->session.ports().key_state.get_async_key_states(modifiers, together);
    for (std::size_t i = 0; i < std::size(modifiers); ++i) {
      const bool one = (this->session.ports().key_state.get_async_key_state(modifiers[i]) & 0x8000U) != 0;
      if (((together[i] & 0x8000U) != 0) != one) return false;
    }
    return true;
  };
  const InputRecord down[] = {sided(vk::lcontrol, kControlScan, false), sided(vk::lshift, kLeftShiftScan, false)};
  ASSERT_EQ(this->session.ports().injection.send_input(down).accepted, 2U);
  ASSERT_TRUE(this->eventually([&] { return this->down(vk::lcontrol) && this->down(vk::lshift); }));
  EXPECT_TRUE(agree());
  std::uint16_t held[2] = {};
  const VirtualKey asked[] = {vk::lshift, f16};
  this->session.ports().key_state.get_async_key_states(asked, held);
  EXPECT_NE(held[0] & 0x8000U, 0U);
  EXPECT_EQ(held[1] & 0x8000U, 0U);
  const InputRecord up[] = {sided(vk::lcontrol, kControlScan, true), sided(vk::lshift, kLeftShiftScan, true)};
  ASSERT_EQ(this->session.ports().injection.send_input(up).accepted, 2U);
  ASSERT_TRUE(this->eventually([&] { return !this->down(vk::lcontrol) && !this->down(vk::lshift); }));
  EXPECT_TRUE(agree());
}

TYPED_TEST_P(InputPortsConformance, NewestHookIsAskedFirstAndASwallowedEventNeverReachesOlderHooks) {
  using namespace conformance;
  auto older = this->start_thread();
  ASSERT_TRUE(older->install_keyboard_hook());
  auto newer = this->start_thread();
  ASSERT_TRUE(newer->install_keyboard_hook([](const PortThread::Seen& event) { return event.key.vk_code == f18; }));
  EXPECT_EQ(this->send({key_down(f18), key_up(f18), key_down(f19), key_up(f19)}).accepted, 4U);
  ASSERT_TRUE(this->eventually([&] { return older->seen_keys().size() >= 2 && newer->seen_keys().size() >= 4; }));
  this->session.quiesce();
  std::vector<std::uint32_t> older_keys;
  for (const auto& event : older->seen_keys()) older_keys.push_back(event.key.vk_code);
  std::vector<std::uint32_t> newer_keys;
  for (const auto& event : newer->seen_keys()) newer_keys.push_back(event.key.vk_code);
  EXPECT_EQ(newer_keys, (std::vector<std::uint32_t>{f18, f18, f19, f19}));
  EXPECT_EQ(older_keys, (std::vector<std::uint32_t>{f19, f19}));
}

TYPED_TEST_P(InputPortsConformance, AThreadHoldsOneHookOfAKindAndUnhookEndsIt) {
  using namespace conformance;
  auto witness = this->start_thread();
  ASSERT_TRUE(witness->install_keyboard_hook());
  auto thread = this->start_thread();
  const auto hook = thread->install_keyboard_hook();
  ASSERT_TRUE(hook.has_value()) << hook.error().describe();
  const auto second = thread->install_keyboard_hook();
  ASSERT_FALSE(second.has_value());
  EXPECT_EQ(second.error().code, os_error::invalid_parameter);
  EXPECT_TRUE(thread->install_mouse_hook().has_value()) << "a mouse hook is another kind";

  EXPECT_EQ(this->send({key_down(f20), key_up(f20)}).accepted, 2U);
  ASSERT_TRUE(this->eventually([&] { return witness->seen_keys().size() >= 2 && thread->seen_keys().size() >= 2; }));
  EXPECT_TRUE(thread->unhook(*hook));
  EXPECT_FALSE(thread->unhook(*hook)) << "the hook is gone already";
  EXPECT_EQ(this->send({key_down(f20), key_up(f20)}).accepted, 2U);
  ASSERT_TRUE(this->eventually([&] { return witness->seen_keys().size() >= 4; }));
  this->session.quiesce();
  EXPECT_EQ(thread->seen_keys().size(), 2U);
  EXPECT_TRUE(thread->install_keyboard_hook().has_value()) << "the thread may hook again";
}

TYPED_TEST_P(InputPortsConformance, PostedThreadMessagesArriveInOrderWithTheirParameters) {
  auto thread = this->start_thread();
  const ThreadMessage sent[] = {{0, 0x501, 0, 0},
                                {0, 0x8015, 0x1234'5678'9ABC'DEF0ULL, -5},
                                {0, wm::user + 7, 7, 0x7FFF'FFFF'FFFFLL}};
  auto& messages = this->session.ports().messages;
  for (const auto& message : sent) {
    EXPECT_TRUE(messages.post_thread_message(thread->id(), message.message, message.wparam, message.lparam));
  }
  EXPECT_FALSE(messages.post_thread_message(0, 0x501, 0, 0)) << "thread 0 is no thread";
  EXPECT_FALSE(messages.post_thread_message(0xFFFF'FFF0U, 0x501, 0, 0)) << "no such thread";
  ASSERT_TRUE(this->eventually([&] { return thread->messages().size() >= std::size(sent); }));
  const auto received = thread->messages();
  ASSERT_EQ(received.size(), std::size(sent));
  for (std::size_t i = 0; i < received.size(); ++i) EXPECT_EQ(received[i], sent[i]) << i;

  // The quit message ends the loop: get_message answers 0 with the exit code.
  thread->run([&] { messages.post_quit_message(3); });
  ASSERT_TRUE(this->eventually([&] { return !thread->running(); }));
  EXPECT_EQ(thread->last_get_message(), 0);
  const auto last = thread->messages().back();
  EXPECT_EQ(last.message, wm::quit);
  EXPECT_EQ(last.wparam, 3U);
}

// An ended thread has no queue any more, and the hotkeys it left registered
// are free for others.
TYPED_TEST_P(InputPortsConformance, AnEndedThreadTakesNoMessagesAndItsHotkeysAreFreed) {
  using namespace conformance;
  const std::uint32_t chord = mod::control | mod::alt;
  ThreadId ended = 0;
  {
    auto thread = this->start_thread();
    ended = thread->id();
    ASSERT_TRUE(thread->register_hotkey(9479, chord, f17));
    thread->leave_hotkeys_registered();
  }
  EXPECT_FALSE(this->session.ports().messages.post_thread_message(ended, 0x501, 0, 0));
  auto other = this->start_thread();
  EXPECT_NE(other->id(), ended) << "a new thread is another thread";
  EXPECT_TRUE(other->register_hotkey(9479, chord, f17).has_value());
  EXPECT_TRUE(this->session.ports().messages.post_thread_message(other->id(), 0x501, 0, 0));
}

TYPED_TEST_P(InputPortsConformance, RegisteredHotkeyPostsWmHotkeyToItsThreadAfterTheHooks) {
  using namespace conformance;
  auto witness = this->start_thread();
  ASSERT_TRUE(witness->install_keyboard_hook([](const PortThread::Seen& event) { return event.key.vk_code == f23; }));
  auto owner = this->start_thread();
  ASSERT_TRUE(owner->register_hotkey(9473, 0, f21));
  ASSERT_TRUE(owner->register_hotkey(9474, mod::shift, f22));
  ASSERT_TRUE(owner->register_hotkey(9476, 0, f23));

  EXPECT_EQ(this->send({key_down(f21), key_up(f21)}).accepted, 2U);
  ASSERT_TRUE(this->eventually([&] { return hotkey_messages(*owner).size() >= 1; }));
  EXPECT_EQ(hotkey_messages(*owner)[0], (ThreadMessage{0, wm::hotkey, 9473, hotkey_lparam(0, f21)}));
  EXPECT_FALSE(witness->seen_keys().empty()) << "the hooks see the key before the hotkey takes it";

  EXPECT_EQ(this->send({key_down(vk::lshift), key_down(f22), key_up(f22), key_up(vk::lshift)}).accepted, 4U);
  ASSERT_TRUE(this->eventually([&] { return hotkey_messages(*owner).size() >= 2; }));
  EXPECT_EQ(hotkey_messages(*owner)[1], (ThreadMessage{0, wm::hotkey, 9474, hotkey_lparam(mod::shift, f22)}));

  // The modifiers must match exactly, and a key a hook swallowed is no hotkey.
  EXPECT_EQ(this->send({key_down(f22), key_up(f22), key_down(f23), key_up(f23)}).accepted, 4U);
  ASSERT_TRUE(this->eventually([&] { return witness->seen_keys().size() >= 10; }));
  this->session.quiesce();
  EXPECT_EQ(hotkey_messages(*owner).size(), 2U);
}

TYPED_TEST_P(InputPortsConformance, AChordIsRegisteredOnceWhateverTheIdOrThread) {
  using namespace conformance;
  auto first = this->start_thread();
  auto second = this->start_thread();
  const std::uint32_t chord = mod::control | mod::alt;
  ASSERT_TRUE(first->register_hotkey(9473, chord, f24));
  const auto again = first->register_hotkey(9474, chord, f24);
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error().code, os_error::hotkey_already_registered);
  const auto elsewhere = second->register_hotkey(9473, chord | mod::norepeat, f24);
  ASSERT_FALSE(elsewhere.has_value()) << "MOD_NOREPEAT does not make another chord";
  EXPECT_EQ(elsewhere.error().code, os_error::hotkey_already_registered);

  const auto unknown = first->unregister_hotkey(9999);
  ASSERT_FALSE(unknown.has_value());
  EXPECT_EQ(unknown.error().code, os_error::hotkey_not_registered);
  EXPECT_TRUE(first->unregister_hotkey(9473).has_value());
  EXPECT_TRUE(second->register_hotkey(9473, chord, f24).has_value()) << "a released chord is free again";
}

// Registering an id again with a new chord keeps the first one as well; the
// owner unregisters the old one explicitly.
TYPED_TEST_P(InputPortsConformance, ReregisteringAnIdWithAnotherChordKeepsBoth) {
  using namespace conformance;
  auto owner = this->start_thread();
  ASSERT_TRUE(owner->register_hotkey(9475, 0, f21));
  ASSERT_TRUE(owner->register_hotkey(9475, 0, f22)) << "the same id with another chord is accepted";
  VELUTRIN_SKIP_WHERE_SYSTEM_DIFFERS(Difference::hotkey_id_reregistration_replaces);
  EXPECT_EQ(this->send({key_down(f21), key_up(f21), key_down(f22), key_up(f22)}).accepted, 4U);
  ASSERT_TRUE(this->eventually([&] { return hotkey_messages(*owner).size() >= 2; }));
  const auto hotkeys = hotkey_messages(*owner);
  EXPECT_EQ(hotkeys[0], (ThreadMessage{0, wm::hotkey, 9475, hotkey_lparam(0, f21)}));
  EXPECT_EQ(hotkeys[1], (ThreadMessage{0, wm::hotkey, 9475, hotkey_lparam(0, f22)}));
}

TYPED_TEST_P(InputPortsConformance, NoRepeatHotkeyFiresOncePerPress) {
  using namespace conformance;
  VELUTRIN_SKIP_WHERE_SYSTEM_DIFFERS(Difference::hotkey_norepeat_ignored);
  auto owner = this->start_thread();
  ASSERT_TRUE(owner->register_hotkey(9477, mod::norepeat, f19));
  ASSERT_TRUE(owner->register_hotkey(9478, 0, f20));
  EXPECT_EQ(this->send({key_down(f19), key_down(f19), key_up(f19)}).accepted, 3U);
  EXPECT_EQ(this->send({key_down(f20), key_down(f20), key_up(f20)}).accepted, 3U);
  ASSERT_TRUE(this->eventually([&] { return hotkey_messages(*owner).size() >= 3; }));
  this->session.quiesce();
  std::vector<std::uint64_t> ids;
  for (const auto& message : hotkey_messages(*owner)) ids.push_back(message.wparam);
  EXPECT_EQ(ids, (std::vector<std::uint64_t>{9477, 9478, 9478}));
}

// One call's records reach the hooks in their order, keyboard and mouse
// alike; a record a hook swallows still counts as sent and does not stop the
// ones after it.
TYPED_TEST_P(InputPortsConformance, SendInputDeliversAMixedCallInOrder) {
  using namespace conformance;
  auto hook = this->start_thread();
  ASSERT_TRUE(hook->install_keyboard_hook([](const PortThread::Seen& event) { return event.key.vk_code == f14; }));
  ASSERT_TRUE(hook->install_mouse_hook());
  const auto sent = this->send({key_down(f13), mouse(mouseeventf::move, 0, 1), key_down(f14), key_up(f14),
                                mouse(mouseeventf::move, 0, -1), key_up(f13)});
  EXPECT_EQ(sent.accepted, 6U) << sent.error.describe();
  ASSERT_TRUE(this->eventually([&] { return hook->seen().size() >= 6; }));
  std::vector<std::uint64_t> messages;
  for (const auto& event : hook->seen()) messages.push_back(event.message);
  EXPECT_EQ(messages, (std::vector<std::uint64_t>{wm::keydown, wm::mousemove, wm::keydown, wm::keyup,
                                                  wm::mousemove, wm::keyup}));
  EXPECT_EQ(this->session.ports().injection.send_input({}).accepted, 0U) << "an empty call sends nothing";
}

TYPED_TEST_P(InputPortsConformance, MouseHookSeesInjectedWheelsAndSideButtonsWithTheirMarker) {
  using namespace conformance;
  auto hook = this->start_thread();
  ASSERT_TRUE(hook->install_mouse_hook());
  const auto sent = this->send({mouse(mouseeventf::wheel, static_cast<std::uint32_t>(-120)),
                                mouse(mouseeventf::hwheel, 120), mouse(mouseeventf::xdown, 2),
                                mouse(mouseeventf::xup, 2)});
  EXPECT_EQ(sent.accepted, 4U) << sent.error.describe();
  ASSERT_TRUE(this->eventually([&] { return hook->seen().size() >= 4; }));
  struct Expected {
    std::uint64_t message;
    std::int16_t high_word;
  };
  const Expected expected[] = {
      {wm::mousewheel, -120}, {wm::mousehwheel, 120}, {wm::xbuttondown, 2}, {wm::xbuttonup, 2}};
  const auto seen = hook->seen();
  ASSERT_EQ(seen.size(), 4U);
  for (std::size_t i = 0; i < seen.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(seen[i].on_thread, hook->id());
    EXPECT_EQ(seen[i].message, expected[i].message);
    EXPECT_EQ(static_cast<std::int16_t>(seen[i].mouse.mouse_data >> 16U), expected[i].high_word);
    EXPECT_NE(seen[i].mouse.flags & llmhf::injected, 0U);
    EXPECT_EQ(seen[i].mouse.extra_info, kMarker);
  }
}

// The events of one call are never interleaved with other input, also not
// with another thread's call.
TYPED_TEST_P(InputPortsConformance, EachSendInputCallStaysTogetherAgainstOtherThreads) {
  using namespace conformance;
  VELUTRIN_SKIP_WHERE_SYSTEM_DIFFERS(Difference::send_input_calls_interleave);
  auto hook = this->start_thread();
  ASSERT_TRUE(hook->install_keyboard_hook());
  std::vector<Thread> senders;
  for (int sender = 0; sender < kSenders; ++sender) {
    auto thread = this->session.spawner().spawn({.name = "sender"}, [this, sender] {
      for (int batch = 0; batch < kBatchesPerSender; ++batch) {
        const std::uint64_t marker = kBatchMarkers + static_cast<std::uint64_t>(sender * 1000 + batch);
        (void)this->send({key_down(f13, marker), key_down(f14, marker), key_up(f14, marker), key_up(f13, marker)});
      }
    });
    ASSERT_TRUE(thread.has_value());
    senders.push_back(std::move(*thread));
  }
  for (auto& sender : senders) sender.join();
  const std::size_t total = static_cast<std::size_t>(kSenders * kBatchesPerSender * 4);
  ASSERT_TRUE(this->eventually([&] { return hook->seen_keys().size() >= total; }));
  const auto seen = hook->seen_keys();
  std::set<std::uint64_t> finished;
  for (std::size_t i = 0; i < seen.size(); i += 4) {
    const std::uint64_t marker = seen[i].key.extra_info;
    for (std::size_t j = i; j < i + 4 && j < seen.size(); ++j) {
      ASSERT_EQ(seen[j].key.extra_info, marker) << "another call's event at " << j;
    }
    EXPECT_TRUE(finished.insert(marker).second) << "a call's events came in two runs";
  }
}

// The unseen-input watch relies on it: once the program's own keys have
// reached the hooks, with no other input, the session's last-input time is
// either the one read in the hook's callback for the last of them (a system
// that counts an event before its hooks see it) or the one read right after
// the send returned (a system that counts it once the hooks let it through,
// before the send returns).
TYPED_TEST_P(InputPortsConformance, TheLastInputTimeIsReadInTheHookOrRightAfterTheSend) {
  using namespace conformance;
  auto hook = this->start_thread();
  std::mutex mutex;
  std::vector<std::optional<std::uint32_t>> read_in_hook;
  platform::LastInput& last_input = this->session.ports().last_input;
  ASSERT_TRUE(hook->install_keyboard_hook([&](const PortThread::Seen&) {
    const std::optional<std::uint32_t> tick = last_input.last_input_tick();
    const std::lock_guard lock(mutex);
    read_in_hook.push_back(tick);
    return false;
  }));
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    const std::size_t before = hook->seen_keys().size();
    const auto sent = this->send({key_down(f13), key_up(f13)});
    const std::optional<std::uint32_t> after_send = last_input.last_input_tick();
    EXPECT_EQ(sent.accepted, 2U) << sent.error.describe();
    ASSERT_TRUE(this->eventually([&] { return hook->seen_keys().size() >= before + 2; }));
    const std::optional<std::uint32_t> last = last_input.last_input_tick();
    const std::lock_guard lock(mutex);
    ASSERT_FALSE(read_in_hook.empty());
    ASSERT_TRUE(last.has_value() && after_send.has_value() && read_in_hook.back().has_value());
    EXPECT_TRUE(*last == *read_in_hook.back() || *last == *after_send)
        << "the hook read " << *read_in_hook.back() << ", the sender " << *after_send << ", then the session said "
        << *last;
  }
}

// A hook's event time is the session's tick count when the event came, on
// the clock of the last-input time, and events come to the hooks in the
// order of their times: the unseen-input watch compares a hook's event time
// with a doubted last-input time.
TYPED_TEST_P(InputPortsConformance, EventTimesAreTheSessionsTicksInTheOrderTheEventsCame) {
  using namespace conformance;
  auto hook = this->start_thread();
  ASSERT_TRUE(hook->install_keyboard_hook([](const PortThread::Seen&) { return false; }));
  platform::LastInput& last_input = this->session.ports().last_input;
  const std::uint32_t before = last_input.tick_count();
  for (int round = 0; round < 3; ++round) {
    const auto sent = this->send({key_down(f13), key_up(f13)});
    EXPECT_EQ(sent.accepted, 2U) << sent.error.describe();
  }
  ASSERT_TRUE(this->eventually([&] { return hook->seen_keys().size() >= 6; }));
  const std::uint32_t after = last_input.tick_count();
  const std::optional<std::uint32_t> last = last_input.last_input_tick();
  ASSERT_TRUE(last.has_value());
  std::uint32_t previous = before;
  for (const PortThread::Seen& seen : hook->seen_keys()) {
    const std::uint32_t time = seen.key.time;
    EXPECT_GE(static_cast<std::int32_t>(time - previous), 0) << time << " after " << previous;
    EXPECT_GE(static_cast<std::int32_t>(after - time), 0) << time << " before " << after;
    previous = time;
  }
  EXPECT_GE(static_cast<std::int32_t>(*last - previous), 0) << "last input " << *last << ", last event " << previous;
}

REGISTER_TYPED_TEST_SUITE_P(InputPortsConformance, HookRunsOnItsThreadAndSeesInjectedEventsWithTheirMarkers,
                            UnicodeEventsReachTheHookAsPacketsCarryingTheirCodeUnit,
                            SystemKeyMessagesComeWithAltWithoutCtrlAndWithF10, ReleasingAltAloneIsASystemKeyUp,
                            EventsWhileAltIsHeldCarryTheAltDownFlag, KeyStateChangesOnlyForEventsNoHookSwallowed,
                            RightShiftIsKeptApartFromLeftShift, ModifiersReadTogetherAgreeWithKeyByKey,
                            NewestHookIsAskedFirstAndASwallowedEventNeverReachesOlderHooks,
                            AThreadHoldsOneHookOfAKindAndUnhookEndsIt,
                            PostedThreadMessagesArriveInOrderWithTheirParameters,
                            AnEndedThreadTakesNoMessagesAndItsHotkeysAreFreed,
                            RegisteredHotkeyPostsWmHotkeyToItsThreadAfterTheHooks,
                            AChordIsRegisteredOnceWhateverTheIdOrThread, ReregisteringAnIdWithAnotherChordKeepsBoth,
                            NoRepeatHotkeyFiresOncePerPress, SendInputDeliversAMixedCallInOrder,
                            MouseHookSeesInjectedWheelsAndSideButtonsWithTheirMarker,
                            EachSendInputCallStaysTogetherAgainstOtherThreads,
                            TheLastInputTimeIsReadInTheHookOrRightAfterTheSend,
                            EventTimesAreTheSessionsTicksInTheOrderTheEventsCame);

#undef VELUTRIN_SKIP_WHERE_SYSTEM_DIFFERS

}  // namespace velutrin::platform::testing
