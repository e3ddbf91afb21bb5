#include "keyboard_hook/keyboard_hook.h"

#include <algorithm>
#include <string>

#include "common/log.h"
#include "input/own_input_markers.h"

namespace velutrin::keyboard_hook {
namespace {

namespace vk = platform::vk;
namespace wm = platform::wm;

constexpr const auto& kModifierSlots = input::kModifierReleaseOrder;

}  // namespace

KeyboardHook::KeyboardHook(KeyboardHookPorts ports) : ports_(std::move(ports)), clock_start_(ports_.clock.monotonic()) {
  ports_.engine.read_user_held_keys(this);
  ports_.neighbours.voice.read_user_held_keys(this);
}

KeyboardHook::~KeyboardHook() {
  ports_.engine.read_user_held_keys(nullptr);
  ports_.neighbours.voice.read_user_held_keys(nullptr);
}

std::optional<std::size_t> KeyboardHook::modifier_slot(platform::VirtualKey key) {
  for (std::size_t i = 0; i < kModifierSlots.size(); ++i) {
    if (kModifierSlots[i] == key) return i;
  }
  return std::nullopt;
}

bool KeyboardHook::modifier_key_down(platform::VirtualKey key) const {
  const auto slot = modifier_slot(key);
  return slot && key_down_[*slot].load();
}

bool KeyboardHook::modifier_physically_down(platform::VirtualKey key) const {
  const auto slot = modifier_slot(key);
  return slot && physically_down_[*slot].load();
}

bool KeyboardHook::user_holds(platform::VirtualKey key) const {
  const auto slot = modifier_slot(key);
  if (!slot || !physically_down_[*slot].load()) return false;
  return up_explained_[*slot].load() || ports_.input.key_state.is_down(key);
}

std::vector<platform::VirtualKey> KeyboardHook::forget_unconfirmed_modifiers(
    const input::UnseenInputWatch::Finding& unseen) {
  std::array<bool, kModifierSlots.size()> slots{};
  drop_unconfirmed_from_record(unseen, &slots);
  std::vector<platform::VirtualKey> dropped;
  // A modifier the user pressed after that input is the user's also while
  // the engine still holds its key-down back (counted as pressed when it
  // comes back): it is not let go of at the replay either.
  std::vector<platform::VirtualKey> pressed_after;
  for (std::size_t i = 0; i < kModifierSlots.size(); ++i) {
    if (slots[i]) dropped.push_back(kModifierSlots[i]);
    if (pressed_by_user_at_[i].load() > unseen.user_events) pressed_after.push_back(kModifierSlots[i]);
  }
  // The remaps' own trackers are the hook thread's: it forgets them with
  // its next key.
  forget_chords_due_.store(true);
  ports_.engine.close_held_modifiers(pressed_after);
  return dropped;
}

void KeyboardHook::drop_unconfirmed_from_record(const input::UnseenInputWatch::Finding& unseen,
                                                std::array<bool, kModifierSlots.size()>* dropped) {
  for (std::size_t i = 0; i < kModifierSlots.size(); ++i) {
    // Pressed after the unseen input: the user holds it, whatever the
    // program did with it since.
    if (pressed_by_user_at_[i].load() > unseen.user_events) continue;
    const bool pressed_again_since = pressed_by_program_at_[i].load() > unseen.program_events;
    if (!up_explained_[i].load() && !pressed_again_since) continue;
    physically_down_[i].store(false);
    key_down_[i].store(false);
    // The hook's own drop leaves the marks for the failsafe's, which lets go
    // of the keys the system still believes down.
    if (dropped == nullptr) continue;
    (*dropped)[i] = true;
    up_explained_[i].store(false);
    pressed_by_program_at_[i].store(0);
  }
  for (const input::ModifierClass c :
       {input::ModifierClass::ctrl, input::ModifierClass::alt, input::ModifierClass::shift, input::ModifierClass::win}) {
    bool still_held = false;
    for (std::size_t i = 0; i < kModifierSlots.size(); ++i) {
      still_held = still_held || (input::modifier_class_of(kModifierSlots[i]) == c && physically_down_[i].load());
    }
    if (still_held) continue;
    swallowed_down_[static_cast<std::size_t>(c)].store(false);
    class_held_[static_cast<std::size_t>(c)].store(false);
  }
}

bool KeyboardHook::holds_keys_at_risk() const {
  // A key held on after the program let go of it is not at risk by itself:
  // close looks then would run for as long as the user holds it. The
  // program's own keys get theirs from each send.
  return ports_.engine.replacement_active();
}

std::uint32_t KeyboardHook::monitor_ms() const {
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>((ports_.clock.monotonic() - clock_start_).count()));
}

Result<Thread> KeyboardHook::start(Spawner& spawner) {
  end_.clear();
  return spawner.spawn(ThreadOptions{"velutrin-keyboard-hook", 0, {}, true}, [this] { run(); });
}

bool KeyboardHook::install() {
  reset_keyboard_hook_state();
  // A fresh hook has seen no key yet; what was held before is unknown.
  for (auto& flag : physically_down_) flag.store(false);
  for (auto& flag : up_explained_) flag.store(false);
  for (auto& at : pressed_by_program_at_) at.store(0);
  for (auto& at : pressed_by_user_at_) at.store(0);
  auto hook = ports_.input.hooks.install_keyboard_hook(
      [this](int code, std::uint64_t message, const platform::KeyboardHookEvent* event) {
        return proc(code, message, event);
      });
  if (!hook) {
    installed_.store(false);
    ports_.neighbours.health.emit_hook_status();
    log_line("keyboard hook installation failed: " + hook.error().describe());
    return false;
  }
  handle_.store(*hook);
  installed_.store(true);
  last_event_ms_.store(monitor_ms());
  ports_.neighbours.health.emit_hook_status();
  log_line("keyboard hook installed");
  return true;
}

void KeyboardHook::unhook() {
  const platform::HookHandle handle = handle_.exchange(0);
  if (handle != 0) (void)ports_.input.hooks.unhook(handle);
  installed_.store(false);
  ports_.neighbours.health.emit_hook_status();
  reset_keyboard_hook_state();
}

void KeyboardHook::run() {
  run_hook_thread(ports_.input.messages, end_, thread_id_,
                  HookThreadSteps{"keyboard", [this] { return install(); }, [this] { unhook(); },
                                  [this] {
                                    wake_message_pending_.store(false);
                                    wake_workers();
                                  }});
  // A wake-up still due when the loop ended.
  wake_workers();
}

void KeyboardHook::wake_workers() {
  ports_.engine.wake_worker();
  ports_.neighbours.hotkeys.wake_worker();
  ports_.neighbours.failsafe.look_closely();
}

void KeyboardHook::wake_workers_after_callback() {
  // One message on its way is enough: the loop wakes the worker for every
  // job queued until it takes it.
  if (wake_message_pending_.exchange(true)) return;
  // A message to the thread's own queue switches to no other thread; the
  // worker's wake-up waits for the loop. Without a loop to take it (the
  // thread is not running, or its queue is full) the worker is woken now.
  const platform::ThreadId loop = thread_id_.load();
  if (loop == 0 || !ports_.input.messages.post_thread_message(loop, kAfterCallbackMessage, 0, 0)) {
    wake_message_pending_.store(false);
    wake_workers();
  }
}

bool KeyboardHook::request_reinstall() {
  return ports_.input.messages.post_thread_message(thread_id_.load(), kReinstallHookMessage, 0, 0);
}

void KeyboardHook::request_end() {
  end_.request();
  // The flag reaches a thread between installs; the message, its loop.
  (void)ports_.input.messages.post_thread_message(thread_id_.load(), kEndHookThreadMessage, 0, 0);
}

std::int64_t KeyboardHook::pass(int code, std::uint64_t message, const platform::KeyboardHookEvent* event) {
  return ports_.input.hooks.call_next_keyboard_hook(handle_.load(), code, message, event);
}

std::optional<Millis> KeyboardHook::callback_running_for() const {
  const std::int64_t since = busy_since_ms_.load();
  if (since < 0) return std::nullopt;
  return ports_.clock.monotonic() - Millis(since);
}

std::int64_t KeyboardHook::take_key(const input::KeyEvent& event) {
  if (event.key_down) {
    if (const auto modifier = input::modifier_class_of(event.vk)) {
      swallowed_down_[static_cast<std::size_t>(*modifier)].store(true);
      if (const auto slot = modifier_slot(event.vk)) up_explained_[*slot].store(true);
    }
  }
  return 1;
}

void KeyboardHook::note_own_modifier_up(platform::VirtualKey key) {
  const auto modifier = input::modifier_class_of(key);
  if (!modifier) return;
  for (std::size_t i = 0; i < kModifierSlots.size(); ++i) {
    if (input::modifier_class_of(kModifierSlots[i]) != modifier || !physically_down_[i].load()) continue;
    if (up_explained_[i].load()) continue;
    // The system has not applied this key-up yet: a held key it reports up
    // already went up before the program let go of it.
    if (ports_.input.key_state.is_down(kModifierSlots[i])) {
      up_explained_[i].store(true);
    } else {
      drop_from_record(i);
    }
  }
}

void KeyboardHook::note_own_modifier_down(platform::VirtualKey key, std::uint64_t program_event) {
  const auto modifier = input::modifier_class_of(key);
  if (!modifier) return;
  for (std::size_t i = 0; i < kModifierSlots.size(); ++i) {
    if (input::modifier_class_of(kModifierSlots[i]) != modifier || !physically_down_[i].load()) continue;
    if (!up_explained_[i].load()) continue;
    pressed_by_program_at_[i].store(program_event);
    up_explained_[i].store(false);
  }
}

void KeyboardHook::drop_from_record(std::size_t slot) {
  physically_down_[slot].store(false);
  key_down_[slot].store(false);
  up_explained_[slot].store(false);
  pressed_by_program_at_[slot].store(0);
  pressed_by_user_at_[slot].store(0);
  const auto modifier = input::modifier_class_of(kModifierSlots[slot]);
  if (!modifier || record_holds(*modifier)) return;
  class_held_[static_cast<std::size_t>(*modifier)].store(false);
  swallowed_down_[static_cast<std::size_t>(*modifier)].store(false);
}

void KeyboardHook::forget_keys_released_unseen(const input::KeyEvent& event, const input::HeldModifiers& held) {
  for (std::size_t i = 0; i < kModifierSlots.size(); ++i) {
    const platform::VirtualKey key = kModifierSlots[i];
    // This event's own key: the system sees it only after the hook.
    if (key == event.vk || held.down(key) || up_explained_[i].load()) continue;
    if (physically_down_[i].load()) physically_down_[i].store(false);
    if (key_down_[i].load()) key_down_[i].store(false);
  }
}

void KeyboardHook::clear_modifier_class(input::ModifierClass c) {
  class_held_[static_cast<std::size_t>(c)].store(false);
  for (std::size_t i = 0; i < kModifierSlots.size(); ++i) {
    if (input::modifier_class_of(kModifierSlots[i]) != c) continue;
    physically_down_[i].store(false);
    key_down_[i].store(false);
    up_explained_[i].store(false);
    pressed_by_program_at_[i].store(0);
    pressed_by_user_at_[i].store(0);
  }
}

std::int64_t KeyboardHook::finish(std::int64_t result) {
  if (ports_.engine.worker_wake_due() || ports_.neighbours.hotkeys.worker_wake_due()) wake_workers_after_callback();
  busy_since_ms_.store(-1);
  std::optional<Millis> started;
  started.swap(callback_started_at_);
  if (started) {
    const Millis elapsed = ports_.clock.monotonic() - *started;
    if (elapsed >= kSlowCallback) {
      ports_.neighbours.health.report_slow_callback("keyboard", static_cast<std::uint64_t>(elapsed.count()));
    }
  }
  return result;
}

bool KeyboardHook::record_holds(input::ModifierClass c) const {
  // Read after forget_keys_released_unseen: a flag left is a key the system
  // reports down, or whose "up" the program explains.
  for (std::size_t i = 0; i < kModifierSlots.size(); ++i) {
    if (input::modifier_class_of(kModifierSlots[i]) == c && physically_down_[i].load(std::memory_order_relaxed)) return true;
  }
  return false;
}

bool KeyboardHook::record_confirms(input::ModifierClass c, const input::HeldModifiers& held) const {
  for (std::size_t i = 0; i < kModifierSlots.size(); ++i) {
    if (input::modifier_class_of(kModifierSlots[i]) != c || !physically_down_[i].load(std::memory_order_relaxed)) continue;
    if (!up_explained_[i].load(std::memory_order_relaxed) && held.down(kModifierSlots[i])) return true;
  }
  return false;
}

bool KeyboardHook::class_down(input::ModifierClass c, platform::VirtualKey generic) {
  switch (c) {
    case input::ModifierClass::ctrl:
      if (modifier_key_down(vk::control) || modifier_key_down(vk::lcontrol) || modifier_key_down(vk::rcontrol)) return true;
      break;
    case input::ModifierClass::alt:
      if (modifier_key_down(vk::menu) || modifier_key_down(vk::lmenu) || modifier_key_down(vk::rmenu)) return true;
      break;
    case input::ModifierClass::shift:
      if (modifier_key_down(vk::shift) || modifier_key_down(vk::lshift) || modifier_key_down(vk::rshift)) return true;
      break;
    case input::ModifierClass::win:
      break;
  }
  return ports_.input.key_state.is_down(generic);
}

std::int64_t KeyboardHook::proc(int code, std::uint64_t message, const platform::KeyboardHookEvent* record) {
  if (code < 0 || record == nullptr) return pass(code, message, record);

  last_event_ms_.store(monitor_ms());
  event_count_.fetch_add(1);
  callback_started_at_ = ports_.clock.monotonic();
  busy_since_ms_.store(callback_started_at_->count());

  if (record->extra_info == input::SHORTCUT_END_MARKER) ports_.neighbours.hotkeys.shortcut_end_seen();
  // Read once; every step below gets this value.
  const input::KeyEvent event = input::KeyEvent::from_hook(message, *record);
  const bool own = input::is_own_input(record->extra_info);
  std::uint64_t program_events = 0;
  std::uint64_t user_events = 0;
  if (ports_.unseen_input != nullptr) {
    const input::UnseenInputWatch::Seen seen = ports_.unseen_input->hook_saw(own || event.replayed(), record->time);
    program_events = seen.program_events;
    user_events = seen.user_events;
    // Input went by unseen before this event: the held keys it may have let
    // go of count as up for this event already; the failsafe lets go of
    // those the system still believes down at its pass.
    if (seen.unseen) {
      drop_unconfirmed_from_record(*seen.unseen, nullptr);
      forget_unseen_due_.store(true);
    }
  }
  // The user's own press of a modifier, before it may be held back.
  if (!own && !event.replayed() && event.key_message) {
    if (const auto slot = modifier_slot(event.vk)) pressed_by_user_at_[*slot].store(event.key_down ? user_events : 0);
  }
  if (own) {
    // The program's own release of a modifier (a paste, a remap's shortcut)
    // is not the user letting go: the record keeps the key, marked as held
    // without the system knowing; its press again puts the system back in
    // line with the user's hands.
    if (event.key_up) {
      note_own_modifier_up(event.vk);
    } else if (event.key_down) {
      note_own_modifier_down(event.vk, program_events);
    }
    return finish(pass(code, message, record));
  }

  if (forget_unseen_due_.load(std::memory_order_relaxed) && forget_unseen_due_.exchange(false)) {
    forget_chords_due_.store(false);
    ports_.neighbours.hotkeys.forget_held_chords();
    // The failsafe applies the finding in full at once.
    ports_.neighbours.failsafe.look_closely();
  }
  if (forget_chords_due_.load(std::memory_order_relaxed) && forget_chords_due_.exchange(false)) {
    ports_.neighbours.hotkeys.forget_held_chords();
  }

  // Keys typed right after a remapped shortcut wait until it has been typed.
  // They count as pressed only when they come back, so a rule that asks
  // whether Alt is held sees the keys in the order the user pressed them.
  if (event.key_message && ports_.neighbours.hotkeys.hold_back(event)) {
    ports_.engine.replayed_key_taken(event);
    return finish(1);
  }

  // While a word is re-typed, or the program types in its turn, the user's
  // keys wait, so they land after it, and keep waiting until the keys held
  // before them have been replayed. Like the keys after a shortcut they
  // count as pressed only when they come back: a modifier pressed behind
  // held letters must not reach the rules before those letters do.
  if (ports_.engine.hold_back(event)) return finish(1);

  // Modifier tracking.
  if (const auto slot = modifier_slot(event.vk)) {
    const auto modifier = input::modifier_class_of(event.vk);
    if (event.key_down) {
      class_held_[static_cast<std::size_t>(*modifier)].store(true);
      key_down_[*slot].store(true);
      physically_down_[*slot].store(true);
      up_explained_[*slot].store(false);
      // A key-down sent again after a re-typing: the user pressed it before,
      // and may have let go of it meanwhile where no hook saw; a key-up
      // after the program's press shows in the system's state.
      pressed_by_program_at_[*slot].store(event.replayed() ? program_events : 0);
    } else if (event.key_up) {
      class_held_[static_cast<std::size_t>(*modifier)].store(false);
      swallowed_down_[static_cast<std::size_t>(*modifier)].store(false);
      key_down_[*slot].store(false);
      physically_down_[*slot].store(false);
      up_explained_[*slot].store(false);
      pressed_by_program_at_[*slot].store(0);
    }
  }

  // The modifiers in the system's view, read once for every step below.
  const input::HeldModifiers held =
      event.key_message ? input::HeldModifiers::read(ports_.input.key_state) : input::HeldModifiers{};
  if (event.key_message) forget_keys_released_unseen(event, held);

  // Hotkey recording takes every key but the modifiers.
  if (event.key_message && ports_.neighbours.capture.active()) {
    ports_.neighbours.capture.feed(event.vk, event.scan, class_down(input::ModifierClass::ctrl, vk::control),
                                   class_down(input::ModifierClass::alt, vk::menu),
                                   class_down(input::ModifierClass::shift, vk::shift), event.key_down);
    return finish(input::is_modifier_key(event.vk) ? pass(code, message, record) : 1);
  }

  if (event.key_down && event.vk == vk::escape && escape_step()) return finish(1);

  const bool swallow = steps_after_capture(event, held, settings_.for_hook());
  // A modifier key-up always reaches the system, or the modifier would stay
  // logically down and turn the next keys into shortcuts.
  const bool modifier_up = input::is_modifier_key(event.vk) && event.key_message && !event.key_down;
  if (swallow && !modifier_up) return finish(take_key(event));
  return finish(pass(code, message, record));
}

bool KeyboardHook::escape_step() {
  ProgramWindows& windows = ports_.neighbours.windows;
  if (const auto history = windows.find("history"); history && history->has_focus) {
    windows.hide("history");
    return true;
  }
  const platform::Hwnd foreground = ports_.input.windows.foreground_window();
  for (const std::string_view label : {"history", "screenshot_editor", "screenshot_overlay"}) {
    const auto window = windows.find(label);
    if (!window || window->hwnd == 0) continue;
    const bool in_front =
        window->hwnd == foreground ||
        (foreground != 0 && ports_.input.windows.root_ancestor(foreground) == ports_.input.windows.root_ancestor(window->hwnd) &&
         ports_.input.windows.root_ancestor(foreground) != 0);
    if (!in_front) continue;
    if (label == "screenshot_editor") {
      windows.reset_screenshot_editor_session();
    } else if (label == "screenshot_overlay") {
      windows.cancel_region_capture();
    } else {
      windows.hide(label);
    }
    return true;
  }
  return false;
}

bool KeyboardHook::steps_after_capture(const input::KeyEvent& event, const input::HeldModifiers& held,
                                       const HookSettings& settings) {
  HotkeyAndRemapSteps& hotkeys = ports_.neighbours.hotkeys;
  VoiceDictationHotkey& voice = ports_.neighbours.voice;
  const bool voice_held_before = voice.voice_hotkey_held();
  const bool win_mode = hotkeys.win_hotkey_mode();

  if (event.key_message) {
    const bool win_down = modifier_key_down(vk::lwin) || modifier_key_down(vk::rwin) || held.win();
    if (!win_mode || voice_held_before || !win_down) {
      // The chord is the user's: the record, not the system's view, which
      // counts the program's own Ctrl of a paste and misses a key the
      // program let go of while the user holds it. A held chord goes on
      // over such keys (a phrase pasted while the user holds the chord);
      // a new one starts only on keys the system confirms, since a key the
      // program let go of may have gone up where no hook saw, in the same
      // moment as a key a hook saw, and then no microphone may open.
      const auto own_class = input::modifier_class_of(event.vk);
      const auto chord_holds = [&](input::ModifierClass c) {
        return voice_held_before ? record_holds(c) : record_confirms(c, held);
      };
      bool ctrl = chord_holds(input::ModifierClass::ctrl);
      bool alt = chord_holds(input::ModifierClass::alt);
      bool shift = chord_holds(input::ModifierClass::shift);
      std::uint8_t event_class = 3;
      if (own_class == input::ModifierClass::ctrl) {
        ctrl = event.key_down;
        event_class = 0;
      } else if (own_class == input::ModifierClass::alt) {
        alt = event.key_down;
        event_class = 1;
      } else if (own_class == input::ModifierClass::shift) {
        shift = event.key_down;
        event_class = 2;
      }
      const std::uint32_t modifiers = (ctrl ? 1U : 0U) | (alt ? 1U << 8U : 0U) | (shift ? 1U << 16U : 0U);
      if (voice.handle_voice_hotkey_event({event_class, event.vk, event.scan, event.key_down, event.injected},
                                          modifiers)) {
        hotkeys.start_alt_menu_suppression();
        return true;
      }
    }
    if (hotkeys.match_hotkeys(event)) return true;
  }

  if (hotkeys.win_key_and_clipboard_release(event)) return true;
  if (event.key_down) {
    if (hotkeys.key_down_rules(event)) return true;
  } else if (event.key_up) {
    if (hotkeys.key_up_rules(event)) return true;
  }

  if (settings.engine_enabled) {
    const bool voice_chord_held = voice_held_before || voice.voice_hotkey_held();
    return ports_.engine.process_key_event(event, held, voice_chord_held);
  }
  return false;
}

void KeyboardHook::apply_hook_settings(const config::GeneralConfig& general) {
  const HookSettings settings = HookSettings::from_config(general);
  settings_.publish(settings);
  ports_.neighbours.hotkeys.apply(settings, general);
  ports_.neighbours.failsafe.set_enabled(settings.modifier_watchdog_enabled);
  if (!settings.modifier_watchdog_enabled) ports_.modifiers.release_all_modifiers();
  ports_.engine.apply_settings(autoswitch::EngineSettings::from_config(general));
  ports_.engine.set_hook_enabled(settings.engine_enabled);
}

void KeyboardHook::reset_keyboard_hook_state() {
  for (auto& flag : key_down_) flag.store(false);
  ports_.neighbours.hotkeys.reset_trackers();
  (void)ports_.neighbours.voice.reset_voice_hotkey_state();
}

void KeyboardHook::on_modifiers_released() {
  for (auto& flag : class_held_) flag.store(false);
  reset_keyboard_hook_state();
}

}  // namespace velutrin::keyboard_hook
