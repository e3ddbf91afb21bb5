#include "voice_dictation/voice_hotkey.h"

#include "input/modifier_keys.h"

namespace velutrin::voice_dictation {
namespace {

constexpr std::uint8_t kOtherKeyClass = 3;
constexpr platform::VirtualKey kGenericVk[3] = {17, 18, 16};  // Ctrl, Alt, Shift
constexpr input::ModifierClass kClasses[3] = {input::ModifierClass::ctrl, input::ModifierClass::alt,
                                              input::ModifierClass::shift};
constexpr std::uint32_t kMapVscToVkEx = 3;
constexpr Millis kReleasePollPeriod{50};

struct ChordSettings {
  bool ctrl;
  bool alt;
  bool shift;
  std::uint32_t vk;
  std::uint32_t scan_code;
};

ChordSettings read_chord(const VoiceState& state) {
  return {state.hotkey_ctrl.load(), state.hotkey_alt.load(), state.hotkey_shift.load(), state.hotkey_vk.load(),
          state.hotkey_scan_code.load()};
}

int modifier_count(const ChordSettings& chord) {
  return static_cast<int>(chord.ctrl) + static_cast<int>(chord.alt) + static_cast<int>(chord.shift);
}

input::HotkeyChord describe(const ChordSettings& settings) {
  input::HotkeyChord chord;
  if (settings.scan_code != 0) {
    chord.mode = input::HotkeyChord::by_scan_code;
  } else if (settings.vk != 0) {
    chord.mode = input::HotkeyChord::by_vk;
  } else {
    chord.mode = input::HotkeyChord::modifiers_only;
  }
  chord.vk = static_cast<platform::VirtualKey>(settings.vk & 0xFFFFU);
  chord.scan_code = settings.scan_code;
  chord.ctrl = settings.ctrl;
  chord.alt = settings.alt;
  chord.shift = settings.shift;
  chord.fire_on_any_key = chord.mode == input::HotkeyChord::modifiers_only && modifier_count(settings) >= 2;
  chord.ignore_injected = true;
  return chord;
}

}  // namespace

std::uint32_t SessionChordKeyState::vsc_to_vk_ex(std::uint32_t scan_code) {
  return layouts_.map_virtual_key_ex(scan_code, kMapVscToVkEx, 0);
}

void VoiceHotkey::clear_tracker_locked(std::uint64_t generation) {
  chord_.reset();
  swallowed_down_.reset();
  tracker_generation_ = generation;
  tracker_used_ = true;
}

bool VoiceHotkey::swallow_up(platform::VirtualKey vk) {
  const std::size_t index = vk & 0xFFU;
  const bool swallowed = swallowed_down_.test(index);
  swallowed_down_.reset(index);
  return swallowed;
}

bool VoiceHotkey::handle_voice_hotkey_event(const keyboard_hook::VoiceHotkeyEvent& event, std::uint32_t modifiers) {
  const bool is_modifier = event.modifier_class < kOtherKeyClass;
  if (!state_.enabled.load()) return false;
  const ChordSettings settings = read_chord(state_);
  if (modifier_count(settings) == 0) return false;
  if (settings.vk == 0 && settings.scan_code == 0 && modifier_count(settings) < 2) return false;

  std::unique_lock lock(tracker_mutex_, std::try_to_lock);
  if (!lock.owns_lock()) {
    (void)end_held_chord();
    return false;
  }
  const std::uint64_t generation = state_.hotkey_generation.load();
  if (!tracker_used_ || tracker_generation_ != generation) clear_tracker_locked(generation);

  const bool held_modifiers[3] = {(modifiers & 1U) != 0, (modifiers & (1U << 8U)) != 0,
                                  (modifiers & (1U << 16U)) != 0};
  if (!event.injected) {
    for (std::uint8_t klass = 0; klass < 3; ++klass) {
      if (klass == event.modifier_class) continue;
      input::track_held_key(chord_, input::PackedKeyEvent::make(kGenericVk[klass], 0, held_modifiers[klass], false));
    }
  }

  const bool held = state_.hotkey_held.load();
  const auto index = static_cast<std::size_t>(event.vk & 0xFFU);
  // The plain-typing path: with the chord's modifiers not all down and the
  // chord not held, a key-down cannot fire it, so it is not recorded (which
  // would allocate in the hook). Key-ups are always taken, so a key the
  // tracker holds is never left behind.
  const bool modifiers_ready = (!settings.ctrl || held_modifiers[0]) && (!settings.alt || held_modifiers[1]) &&
                               (!settings.shift || held_modifiers[2]);
  if (!is_modifier && event.key_down && !held && !modifiers_ready && !event.injected) {
    swallowed_down_.reset(index);
    return false;
  }

  const input::PackedKeyEvent packed =
      is_modifier ? input::PackedKeyEvent::make(kGenericVk[event.modifier_class], 0, event.key_down, event.injected)
                  : input::PackedKeyEvent::make(event.vk, event.scan, event.key_down, event.injected);
  input::ChordMatch match = input::match_hotkey_chord(chord_, describe(settings), packed);
  // The tracker was forgotten while the chord stayed held (the hook resets
  // after the program typed a phrase): the hold goes on, with no second start.
  if (match == input::ChordMatch::fired && held) match = input::ChordMatch::none;
  if (after_match_for_tests) after_match_for_tests();
  if (state_.hotkey_generation.load() != generation) return false;

  if (match == input::ChordMatch::none) {
    if (is_modifier) return false;
    if (!event.key_down) return swallow_up(event.vk);
    const bool swallow = state_.hotkey_held.load();
    swallowed_down_.set(index, swallow);
    return swallow;
  }

  bool swallow = false;
  if (match == input::ChordMatch::released) {
    state_.hotkey_held.store(false);
    state_.recording.store(false);
    if (!is_modifier) swallow = event.key_down ? false : swallow_up(event.vk);
    lock.unlock();
    commands_.queue_voice_command({state_.command_generation.load(), VoiceCommandCode::stop});
  } else {
    state_.hotkey_held.store(true);
    if (!is_modifier && event.key_down) {
      swallowed_down_.set(index);
      swallow = true;
    }
    lock.unlock();
    const std::uint64_t command_generation = state_.command_generation.fetch_add(1) + 1;
    commands_.queue_voice_command({command_generation, VoiceCommandCode::start});
  }
  return swallow;
}

void VoiceHotkey::forget_tracker() {
  const std::uint64_t generation = state_.hotkey_generation.fetch_add(1) + 1;
  // Never waits: the hook handler may be the caller, holding it already. A
  // tracker left as it is here is stale and cleared by the next event.
  std::unique_lock lock(tracker_mutex_, std::try_to_lock);
  if (lock.owns_lock() && (!tracker_used_ || tracker_generation_ != generation)) clear_tracker_locked(generation);
}

bool VoiceHotkey::reset_voice_hotkey_state() {
  forget_tracker();
  return state_.hotkey_held.load();
}

bool VoiceHotkey::reset(bool stop_held_recording) {
  forget_tracker();
  const bool was_held = state_.hotkey_held.exchange(false);
  if (was_held && stop_held_recording) {
    state_.recording.store(false);
    commands_.queue_voice_command({state_.command_generation.load(), VoiceCommandCode::stop});
  }
  return was_held;
}

void VoiceHotkey::poll_release_once(ChordKeyState& keys, int& misses) {
  if (!state_.hotkey_held.load()) {
    misses = 0;
    return;
  }
  const ChordSettings settings = read_chord(state_);
  const input::UserHeldKeys* const record = record_.load();
  const auto modifier_down = [&](std::uint8_t klass) {
    return record != nullptr ? record->user_holds_class(kClasses[klass]) : keys.is_down(kGenericVk[klass]);
  };
  bool down = (!settings.ctrl || modifier_down(0)) && (!settings.alt || modifier_down(1)) &&
              (!settings.shift || modifier_down(2));
  if (down && settings.scan_code != 0) {
    const std::uint32_t vk = keys.vsc_to_vk_ex(settings.scan_code);
    down = vk != 0 && keys.is_down(static_cast<platform::VirtualKey>(vk & 0xFFFFU));
  } else if (down && settings.vk != 0) {
    down = keys.is_down(static_cast<platform::VirtualKey>(settings.vk & 0xFFFFU));
  }
  if (down) {
    misses = 0;
    return;
  }
  if (++misses < 2) return;
  misses = 0;
  // Ending the hold queues the stop.
  (void)end_held_chord();
}

VoiceReleaseMonitor::VoiceReleaseMonitor(VoiceHotkey& hotkey, ChordKeyState& keys, Sleeper& sleeper)
    : hotkey_(hotkey), keys_(keys), wake_(sleeper.make_wake_signal()) {}

VoiceReleaseMonitor::~VoiceReleaseMonitor() {
  stop_.store(true);
  if (wake_) wake_->notify();
  thread_.join();
}

Status VoiceReleaseMonitor::start(Spawner& spawner) {
  auto thread = spawner.spawn({"voice release monitor", 0, {}}, [this] {
    int misses = 0;
    while (!stop_.load()) {
      (void)wake_->wait_for(kReleasePollPeriod);
      if (stop_.load()) return;
      hotkey_.poll_release_once(keys_, misses);
    }
  });
  if (!thread) return fail(thread.error());
  thread_ = std::move(*thread);
  return ok();
}

}  // namespace velutrin::voice_dictation
