#include "input/hotkey_chord_tracker.h"

#include <algorithm>

#include "input/modifier_keys.h"

namespace velutrin::input {
namespace {

bool contains(const std::vector<HotkeyChordTracker::HeldKey>& held, const HotkeyChordTracker::HeldKey& key) {
  return std::find(held.begin(), held.end(), key) != held.end();
}

}  // namespace

void HotkeyChordTracker::track_locked(Snapshot& state, PackedKeyEvent event) {
  const platform::VirtualKey key = event.vk();
  const HeldKey entry{event.scan_byte(), key};
  if (const auto key_class = modifier_class_of(key)) {
    // A modifier event speaks for its whole class: a key-up of either Shift
    // forgets both, even when the other one is still down.
    std::erase_if(state.held, [&](const HeldKey& held) { return modifier_class_of(held.second) == key_class; });
    if (event.key_down()) state.held.push_back(entry);
  } else if (event.key_down()) {
    if (!contains(state.held, entry)) state.held.push_back(entry);
  } else {
    std::erase(state.held, entry);
  }
  state.ctrl = state.alt = state.shift = state.win = false;
  for (const auto& held : state.held) {
    const auto held_class = modifier_class_of(held.second);
    if (!held_class) continue;
    switch (*held_class) {
      case ModifierClass::ctrl: state.ctrl = true; break;
      case ModifierClass::alt: state.alt = true; break;
      case ModifierClass::shift: state.shift = true; break;
      case ModifierClass::win: state.win = true; break;
    }
  }
}

void HotkeyChordTracker::track_held_key(PackedKeyEvent event) {
  const std::lock_guard lock(mutex_);
  if (!state_) state_.emplace();
  track_locked(*state_, event);
}

ChordMatch HotkeyChordTracker::match(const HotkeyChord& chord, PackedKeyEvent event) {
  if (event.injected() && chord.ignore_injected) return ChordMatch::none;
  const std::lock_guard lock(mutex_);
  if (!state_) state_.emplace();
  Snapshot& state = *state_;
  const bool was_held = contains(state.held, {event.scan_byte(), event.vk()});
  track_locked(state, event);

  const bool all_held = (!chord.ctrl || state.ctrl) && (!chord.alt || state.alt) && (!chord.shift || state.shift) &&
                        (!chord.win || state.win);
  if (!all_held) {
    if (state.fired) {
      state.fired = false;
      return ChordMatch::released;
    }
    return ChordMatch::none;
  }
  const bool fresh_key_down = event.key_down() && !was_held;
  if (chord.mode == HotkeyChord::modifiers_only && chord.fire_on_any_key) {
    if (state.fired || !fresh_key_down) return ChordMatch::none;
    state.fired = true;
    return ChordMatch::fired;
  }
  const std::uint32_t scan_low = chord.scan_code & 0xFFU;
  const bool main_key_held = std::any_of(state.held.begin(), state.held.end(), [&](const HeldKey& held) {
    switch (chord.mode) {
      case HotkeyChord::by_vk: return held.second == chord.vk;
      case HotkeyChord::by_scan_code: return held.first == chord.scan_code || held.first == scan_low;
      default: return false;
    }
  });
  if (state.fired) {
    if (main_key_held) return ChordMatch::none;
    state.fired = false;
    return ChordMatch::released;
  }
  if (!fresh_key_down) return ChordMatch::none;
  bool fires = false;
  if (chord.mode == HotkeyChord::by_vk) fires = event.vk() == chord.vk;
  if (chord.mode == HotkeyChord::by_scan_code) {
    fires = event.scan_code() == chord.scan_code || event.scan_byte() == scan_low;
  }
  if (!fires) return ChordMatch::none;
  state.fired = true;
  return ChordMatch::fired;
}

void HotkeyChordTracker::reset() {
  const std::lock_guard lock(mutex_);
  state_.reset();
}

std::optional<HotkeyChordTracker::Snapshot> HotkeyChordTracker::snapshot() const {
  const std::lock_guard lock(mutex_);
  return state_;
}

}  // namespace velutrin::input
