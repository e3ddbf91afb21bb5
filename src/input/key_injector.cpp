/*
 * Builds keyboard event sequences and hands them to the system, each event marked as the program's
 * own. The typing methods pass their sequence as a callable to in_turn, which runs it inside a
 * turn of TypingTurns, or directly when there are none or this thread already holds one. Two
 * thread-local variables carry the state of a turn: which injector is typing, and whether anything
 * but modifiers went out, which is what the turn's callable returns. Chords and text first release
 * every modifier, so a key the user still holds does not join them.
 */
#include "input/key_injector.h"

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "common/utf.h"
#include "input/modifier_keys.h"
#include "input/own_input_markers.h"

namespace velutrin::input {
namespace {

namespace vk = platform::vk;
namespace keyeventf = platform::keyeventf;

// Ordinary keys come with their virtual key and scan 0; Unicode events come with key 0 and the
// UTF-16 unit in the scan field.
platform::KeyEvent own_event(platform::VirtualKey key, std::uint16_t scan, std::uint32_t flags) {
  return {.vk = key, .scan = scan, .flags = flags, .time = 0, .extra_info = OWN_INPUT_MARKER};
}

// The injector whose turn this thread is typing in, if any.
thread_local const KeyInjector* turn_being_typed = nullptr;
// Whether the turn this thread types sent a key other than a modifier.
thread_local bool turn_typed_text = false;

}  // namespace

// Drops Escape (0x1B), DEL and 0x80 to 0x9F among others. Surrogate halves lie above these ranges
// and pass, so a character made of two units stays whole.
std::u16string text_for_terminal(std::u16string_view text) {
  std::u16string safe;
  safe.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    // Skipping the CR leaves the LF to add the space: "a\r\nb" becomes "a b", while a CR without
    // an LF after it gives a space itself.
    if (unit == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') continue;  // CR LF is one break
    if (unit == u'\r' || unit == u'\n' || unit == u'\t') {
      safe.push_back(u' ');
    } else if (unit >= 0x20 && !(unit >= 0x7F && unit <= 0x9F)) {
      safe.push_back(unit);
    }
  }
  return safe;
}

// Only references are kept, so all four objects must outlive the injector.
KeyInjector::KeyInjector(platform::InputInjection& injection, platform::KeyState& key_state, const Clock& clock,
                         Sleeper& sleeper)
    : injection_(injection), key_state_(key_state), clock_(clock), sleeper_(sleeper) {}

// Nothing here removes a listener, so whatever it captures must stay valid for as long as
// modifiers can be released.
void KeyInjector::add_release_listener(std::function<void()> listener) {
  const std::lock_guard lock(listeners_mutex_);
  release_listeners_.push_back(std::move(listener));
}

void KeyInjector::sleep_ms(int ms) { sleeper_.sleep_for(Millis(ms)); }

void KeyInjector::in_turn(const std::function<void()>& typing, std::optional<std::uint64_t> asked) {
  TypingTurns* const turns = turns_.load();
  // A part of a turn this thread already holds is typed in that turn:
  // waiting for a turn of its own would wait for itself.
  if (turns == nullptr || turn_being_typed == this) {
    // The typing goes out without a turn of its own, so the one asked for earlier is handed back
    // rather than left unused.
    if (turns != nullptr && asked) turns->give_up_turn(*asked);
    typing();
    return;
  }
  const auto in_this_turn = [this, &typing] {
    turn_being_typed = this;
    turn_typed_text = false;
    // Clears the mark on every way out, an exception from typing included; a mark left behind
    // would make this thread's next sequence skip its turn.
    const std::unique_ptr<const KeyInjector, void (*)(const KeyInjector*)> leave(
        this, [](const KeyInjector*) { turn_being_typed = nullptr; });
    typing();
    return turn_typed_text;
  };
  if (asked) {
    turns->type_in_asked_turn(*asked, in_this_turn);
  } else {
    turns->type_in_turn(in_this_turn);
  }
}

void KeyInjector::send_one(platform::VirtualKey key, bool key_up) {
  // Key-ups count too. Sequences that bypass this method have to set the flag themselves.
  if (!is_modifier_key(key)) turn_typed_text = true;
  const std::array<platform::InputRecord, 1> record{own_event(key, 0, key_up ? keyeventf::keyup : 0U)};
  (void)injection_.send_input(record);
}

void KeyInjector::let_go_of_unheld_keys(std::span<const platform::VirtualKey> keys) {
  const auto opens_a_menu = [](platform::VirtualKey key) {
    const auto modifier = modifier_class_of(key);
    return modifier == ModifierClass::alt || modifier == ModifierClass::win;
  };
  // With Ctrl down in the system's view (the user may hold it) no menu
  // opens, and a Ctrl key-up would let go of the user's Ctrl.
  const bool wrap = std::ranges::any_of(keys, opens_a_menu) && !key_state_.is_down(vk::control);
  if (!wrap) {
    for (const platform::VirtualKey key : keys) send_one(key, true);
    return;
  }
  // One call keeps the Ctrl pair around the key-ups: for left Alt alone it carries three records,
  // Ctrl down, left Alt up, Ctrl up.
  std::vector<platform::InputRecord> records;
  records.reserve(keys.size() + 2);
  records.emplace_back(own_event(vk::control, 0, 0U));
  for (const platform::VirtualKey key : keys) records.emplace_back(own_event(key, 0, keyeventf::keyup));
  records.emplace_back(own_event(vk::control, 0, keyeventf::keyup));
  (void)injection_.send_input(records);
}

void KeyInjector::send_events(std::span<const platform::InputRecord> records) {
  in_turn([&] {
    // The records are not inspected, so the turn counts as typed text even if they hold only
    // modifiers.
    turn_typed_text = true;
    (void)injection_.send_input(records);
  });
}

void KeyInjector::release_all_modifiers() {
  for (const platform::VirtualKey key : kModifierReleaseOrder) send_one(key, true);
  std::vector<std::function<void()>> listeners;
  {
    const std::lock_guard lock(listeners_mutex_);
    // Listeners run from a copy with the lock free, so one of them may add another listener
    // without deadlock; the new one is first called at the next release.
    listeners = release_listeners_;
  }
  for (const auto& listener : listeners) listener();
}

void KeyInjector::send_key_chord(std::span<const platform::VirtualKey> keys) {
  in_turn([&] { send_chord(keys, 8); });
}

void KeyInjector::send_key_chord_at_once(std::span<const platform::VirtualKey> keys) {
  in_turn([&] { send_chord(keys, 0); });
}

// Must run inside a turn, which both callers provide. For Ctrl, Shift, V the key-ups go V, Shift,
// Ctrl, so the modifiers enclose the main key; with 8 ms pauses that takes six sleeps, 48 ms.
void KeyInjector::send_chord(std::span<const platform::VirtualKey> keys, int pause_ms) {
  release_all_modifiers();
  for (const platform::VirtualKey key : keys) {
    send_one(key, false);
    if (pause_ms > 0) sleep_ms(pause_ms);
  }
  for (auto key = keys.rbegin(); key != keys.rend(); ++key) {
    send_one(*key, true);
    if (pause_ms > 0) sleep_ms(pause_ms);
  }
  release_all_modifiers();
}

void KeyInjector::send_ctrl_chord(platform::VirtualKey key) {
  in_turn([&] {
    release_all_modifiers();
    send_one(vk::control, false);
    sleep_ms(8);
    send_one(key, false);
    sleep_ms(12);
    send_one(key, true);
    sleep_ms(8);
    send_one(vk::control, true);
    release_all_modifiers();
  });
}

void KeyInjector::send_ctrl_with(platform::VirtualKey key) {
  in_turn([&] { send_ctrl_with_now(key); });
}

// Takes no turn itself; the caller has to hold it.
void KeyInjector::send_ctrl_with_now(platform::VirtualKey key) {
  release_all_modifiers();
  send_one(vk::control, false);
  sleep_ms(10);
  send_one(key, false);
  sleep_ms(10);
  send_one(key, true);
  sleep_ms(10);
  send_one(vk::control, true);
  release_all_modifiers();
}

// The virtual-key codes of letters equal their uppercase ASCII codes.
void KeyInjector::send_ctrl_a() { send_ctrl_with(0x41); }
void KeyInjector::send_ctrl_c() { send_ctrl_with(0x43); }
void KeyInjector::send_ctrl_v() { send_ctrl_with(0x56); }

// Sends modifiers only, so by itself it leaves the turn reported as having typed no text.
void KeyInjector::suppress_alt_menu() {
  in_turn([&] {
    send_one(vk::control, false);
    sleep_ms(4);
    send_one(vk::menu, true);
    send_one(vk::lmenu, true);
    send_one(vk::rmenu, true);
    sleep_ms(4);
    send_one(vk::control, true);
  });
}

void KeyInjector::inject_unicode_text(std::string_view text, TextTarget target) {
  if (text.empty()) return;
  std::u16string units = utf8_to_utf16(text);
  if (target == TextTarget::terminal) units = text_for_terminal(units);
  // Checked again after filtering: terminal text of nothing but dropped characters ends here,
  // before any modifier is released.
  if (units.empty()) return;
  std::vector<platform::InputRecord> records;
  // Two records per unit, so a character outside the basic plane, being two units, takes four.
  records.reserve(units.size() * 2);
  for (const char16_t unit : units) {
    records.emplace_back(own_event(0, unit, keyeventf::unicode));
    records.emplace_back(own_event(0, unit, keyeventf::unicode | keyeventf::keyup));
  }
  in_turn([&] {
    release_all_modifiers();
    turn_typed_text = true;
    (void)injection_.send_input(records);
  });
}

bool KeyInjector::wait_for_hotkey_release(bool check_key, platform::VirtualKey key) {
  static constexpr std::array<platform::VirtualKey, 11> kPolled = {
      vk::menu, vk::control, vk::shift, vk::lmenu, vk::rmenu, vk::lcontrol,
      vk::rcontrol, vk::lshift, vk::rshift, vk::lwin, vk::rwin,
  };
  const Millis start = clock_.monotonic();
  for (;;) {
    bool any_down = check_key && key_state_.is_down(key);
    for (const platform::VirtualKey polled : kPolled) any_down = any_down || key_state_.is_down(polled);
    if (!any_down) return true;
    // Tested after the keys are polled, so a release seen in the last round still returns true,
    // and keys already up return at once without a sleep.
    if (clock_.monotonic() - start >= Millis(3000)) return false;
    sleep_ms(10);
  }
}

}  // namespace velutrin::input
