#include "main/global_hotkey_thread.h"

#include <optional>
#include <string>
#include <thread>

#include "common/log.h"
#include "input/hotkey_registrability.h"
#include "localization/messages.h"
#include "localization/ui_strings.h"

namespace velutrin::app {
namespace {

constexpr std::uint32_t kConflictBoxStyle =
    platform::mb::topmost | platform::mb::setforeground | platform::mb::iconwarning | platform::mb::yesno;

std::string_view ai_hotkey_name(int id) { return id == kAltYHotkeyId ? "Alt+Y" : "Alt+N"; }

// A failure the system reports with error 0 did register.
bool registered_anyway(const platform::OsError& error) { return error.code == 0; }

bool held_elsewhere(const platform::OsError& error) {
  return error.code == platform::os_error::hotkey_already_registered;
}

// What a shortcut that is switched on now is, from what its registration found.
input::ShortcutState judged(bool registered, bool held, bool hook_serves, bool desktop_kind) {
  using input::ShortcutState;
  if (registered || hook_serves) return ShortcutState::works;
  if (!desktop_kind || !held) return ShortcutState::unsupported;
  return ShortcutState::taken;
}

}  // namespace

GlobalHotkeys::~GlobalHotkeys() { close_open_question(); }

Result<Thread> GlobalHotkeys::start() {
  auto thread = ports_.spawner.spawn({"velutrin-global-hotkeys", 0, {}}, [this] { run(); });
  if (!thread) return fail("failed to spawn thread: " + thread.error());
  return std::move(*thread);
}

void GlobalHotkeys::request_end() {
  end_requested_.store(true);
  (void)ports_.messages.post_thread_message(thread_id_.load(), platform::wm::quit, 0, 0);
}

bool GlobalHotkeys::post_hotkeys_changed() {
  return ports_.messages.post_thread_message(thread_id_.load(), kHotkeysChangedMessage, 0, 0);
}

bool GlobalHotkeys::post_retry_taken() {
  if (!held_elsewhere_.load()) return false;
  return ports_.messages.post_thread_message(thread_id_.load(), kRetryTakenHotkeysMessage, 0, 0);
}

bool GlobalHotkeys::post_suspension_changed() {
  return ports_.messages.post_thread_message(thread_id_.load(), kSuspensionChangedMessage, 0, 0);
}

void GlobalHotkeys::on_suspension_changed() {
  if (ports_.hook_sees_user_input) return;
  const bool recording = ports_.suspended.load();
  if (recording && !let_go_for_recording_) {
    release_all();
    let_go_for_recording_ = true;
    log_line("global hotkeys let go while a shortcut is recorded");
  } else if (!recording && let_go_for_recording_) {
    let_go_for_recording_ = false;
    registration_pass();
  }
}

void GlobalHotkeys::release_all() {
  // Released in the order they are numbered; failures change nothing now.
  release(kAltYHotkeyId, alt_y_);
  release(kAltNHotkeyId, alt_n_);
  release(kScreenshotHotkeyId, screenshot_);
  release(kClipboardHistoryHotkeyId, clipboard_);
  clipboard_registered_.store(false);
}

bool GlobalHotkeys::any_held_elsewhere() const {
  const auto held = [](const Registered& state) { return !state.registered && state.held_elsewhere; };
  return held(alt_y_) || held(alt_n_) || held(screenshot_) || held(clipboard_);
}

bool GlobalHotkeys::handle_ai_hotkey_from_hook(const input::HotkeyParts& pressed) {
  // Most keys reach here while no chord is the hook's: two flags say so.
  const bool alt_y_fallback = alt_y_fallback_.load();
  const bool alt_n_fallback = alt_n_fallback_.load();
  if ((!alt_y_fallback && !alt_n_fallback) || ports_.suspended.load()) return false;
  const auto state = ports_.hotkeys.current();
  if (!state->ai_hotkeys_enabled) return false;
  // Exactly the chord: Ctrl+Alt+Y is not Alt+Y, nor Alt+Y Ctrl+Alt+Y. A
  // chord of no modifier is never the hook's: it would eat a typed letter.
  const auto is = [&pressed](const input::HotkeyParts& keys) {
    return (keys.ctrl || keys.alt || keys.shift) && keys.vk == pressed.vk && keys.ctrl == pressed.ctrl &&
           keys.alt == pressed.alt && keys.shift == pressed.shift && !pressed.win;
  };
  bool is_alt_n = false;
  if (alt_y_fallback && is(state->alt_y)) {
    is_alt_n = false;
  } else if (alt_n_fallback && is(state->alt_n)) {
    is_alt_n = true;
  } else {
    return false;
  }
  // Without an action to start the key passes on: swallowing it would lose
  // the user's key for nothing.
  if (!ports_.actions.start_ai_action) return false;
  (void)ports_.actions.start_ai_action(is_alt_n);
  return true;
}

void GlobalHotkeys::run() {
  // A post to the published id must find a queue: the end request's quit
  // message would otherwise be refused and the loop wait for ever.
  ports_.messages.make_message_queue();
  thread_id_.store(ports_.messages.current_thread_id());
  // An end asked for before the id was known could not be posted.
  if (!end_requested_.load()) {
    registration_pass();
    platform::ThreadMessage message;
    while (ports_.messages.get_message(message) > 0) {
      if (end_requested_.load()) break;
      if (message.message == platform::wm::hotkey) {
        on_hotkey(static_cast<int>(message.wparam));
      } else if (message.message == kHotkeysChangedMessage) {
        // The user changed the settings: a question declined earlier is
        // asked again if the chord is still taken.
        declined_alt_y_ = declined_alt_n_ = 0;
        registration_pass();
      } else if (message.message == kSuspensionChangedMessage) {
        on_suspension_changed();
      } else if (message.message == kRetryTakenHotkeysMessage) {
        // Only the refused chords are asked for again; the others stand.
        if (any_held_elsewhere()) registration_pass();
      } else if (message.message == kHotkeyConflictAnsweredMessage) {
        on_conflict_answer(static_cast<int>(message.wparam), static_cast<int>(message.lparam));
      }
    }
  }
  close_open_question();
  release_all();
  thread_id_.store(0);
}

void GlobalHotkeys::on_hotkey(int id) {
  if (ports_.suspended.load()) return;
  const auto state = ports_.hotkeys.current();
  switch (id) {
    case kClipboardHistoryHotkeyId:
      if (ports_.actions.show_clipboard_history) ports_.actions.show_clipboard_history();
      break;
    case kScreenshotHotkeyId:
      if (ports_.actions.start_region_capture) ports_.actions.start_region_capture();
      break;
    case kAltYHotkeyId:
    case kAltNHotkeyId:
      // Switched off after the press was registered but before this thread
      // released the chord: nothing starts.
      if (state->ai_hotkeys_enabled && ports_.actions.start_ai_action) {
        (void)ports_.actions.start_ai_action(id == kAltNHotkeyId);
      }
      break;
    default:
      break;
  }
}

void GlobalHotkeys::registration_pass() {
  // While a chord is recorded nothing is grabbed; the pass at its end
  // registers from the record as it is then. What was last published stands.
  if (let_go_for_recording_) return;
  const auto state = ports_.hotkeys.current();
  register_ai_hotkeys(*state);
  register_screenshot_and_clipboard_hotkeys(*state);
  held_elsewhere_.store(any_held_elsewhere());
  publish_served(*state);
}

void GlobalHotkeys::publish_served(const GlobalHotkeyState& state) {
  if (ports_.served == nullptr) return;
  using input::DesktopShortcut;
  using input::ShortcutState;
  const bool hook = ports_.hook_sees_user_input;
  input::ServedShortcuts served;
  served.judged = true;
  const auto ai = [&](DesktopShortcut shortcut, const Registered& registered, const std::atomic<bool>& fallback,
                      const input::HotkeyParts& keys) {
    // A chord the hook is to match is served only where the hook sees keys.
    const ShortcutState now = !state.ai_hotkeys_enabled
                                  ? ShortcutState::off
                                  : judged(registered.registered, registered.held_elsewhere, hook && fallback.load(),
                                           input::desktop_registers(shortcut, keys));
    served[shortcut] = {now, keys};
  };
  ai(DesktopShortcut::alt_y, alt_y_, alt_y_fallback_, state.alt_y);
  ai(DesktopShortcut::alt_n, alt_n_, alt_n_fallback_, state.alt_n);
  // The keyboard hook matches the screenshot chord itself, and the history
  // chord whenever its registration failed.
  served[DesktopShortcut::screenshot] = {
      state.screenshot_hotkey_enabled
          ? judged(screenshot_.registered, screenshot_.held_elsewhere, hook,
                   input::desktop_registers(DesktopShortcut::screenshot, state.screenshot))
          : ShortcutState::off,
      state.screenshot};
  const bool history_on = input::clipboard_history_chord_wanted(
      state.clipboard_history_enabled, state.clipboard_history_hotkeys_enabled, state.remap_hotkeys_enabled, hook);
  served[DesktopShortcut::clipboard_history] = {
      history_on ? judged(clipboard_.registered, clipboard_.held_elsewhere, hook,
                          input::desktop_registers(DesktopShortcut::clipboard_history, state.clipboard_history))
                 : ShortcutState::off,
      state.clipboard_history};
  if (served == ports_.served->current()) return;
  ports_.served->publish(served);
  for (const auto shortcut : input::kDesktopShortcuts) {
    if (served[shortcut].state == ShortcutState::taken) {
      log_line("the " + std::string(input::shortcut_name(shortcut)) + " shortcut is held by another program");
    }
  }
  if (ports_.actions.served_shortcuts_changed) ports_.actions.served_shortcuts_changed();
}

void GlobalHotkeys::release(int id, Registered& state) {
  if (state.registered) (void)ports_.registration.unregister_hotkey(id);
  state = {};
}

void GlobalHotkeys::register_ai_hotkeys(const GlobalHotkeyState& state) {
  if (!state.ai_hotkeys_enabled) {
    release(kAltYHotkeyId, alt_y_);
    release(kAltNHotkeyId, alt_n_);
    alt_y_fallback_.store(false);
    alt_n_fallback_.store(false);
    log_line("global hotkeys unregistered");
    return;
  }
  register_ai_hotkey(kAltYHotkeyId, state.alt_y);
  register_ai_hotkey(kAltNHotkeyId, state.alt_n);
  if (alt_y_.registered || alt_n_.registered) log_line("global hotkeys registered");
}

void GlobalHotkeys::register_ai_hotkey(int id, const input::HotkeyParts& keys) {
  Registered& state = id == kAltYHotkeyId ? alt_y_ : alt_n_;
  std::atomic<bool>& fallback = id == kAltYHotkeyId ? alt_y_fallback_ : alt_n_fallback_;
  const auto vk = static_cast<platform::VirtualKey>(keys.vk);
  // Only Alt alone can be registered; anything else is the hook's to match.
  if (!input::desktop_registers_ai_hotkey(keys)) {
    release(id, state);
    fallback.store(true);
    return;
  }
  if (state.registered) {
    if (state.vk == vk) return;
    release(id, state);
  }
  const bool earlier_fallback = fallback.load();
  const bool tried_before = state.held_elsewhere && state.vk == vk;
  const auto registered = ports_.registration.register_hotkey(id, platform::mod::alt, vk);
  if (registered || registered_anyway(registered.error())) {
    state = {true, platform::mod::alt, vk};
    fallback.store(false);
    return;
  }
  state = {false, platform::mod::alt, vk, held_elsewhere(registered.error())};
  if (!tried_before || !state.held_elsewhere) {
    log_line("failed to register " + std::string(ai_hotkey_name(id)) + " global hotkey; shortcut is occupied");
  }
  // No hook here could take the chord over: there is nothing to ask.
  if (!ports_.hook_sees_user_input) return;
  // The hook keeps the chord while the user's earlier Yes stands: asked once.
  if (earlier_fallback) return;
  const platform::VirtualKey declined = id == kAltYHotkeyId ? declined_alt_y_ : declined_alt_n_;
  if (declined == vk) return;
  ask_about_conflict(id, vk);
}

void GlobalHotkeys::ask_about_conflict(int id, platform::VirtualKey vk) {
  // One box at a time: the other hotkey is asked about when this one is
  // answered and the pass runs again.
  if (!question_.done.load()) return;
  question_.worker.join();
  question_.id = id;
  question_.vk = vk;
  question_.thread.store(0);
  question_.done.store(false);
  const std::string language = ports_.ui_language ? ports_.ui_language() : std::string("en");
  std::string text = localization::format_hotkey_conflict_message(language, ai_hotkey_name(id));
  std::string caption(localization::ui_strings_for_language(language).hotkey_conflict_caption);
  const platform::ThreadId hotkey_thread = thread_id_.load();
  auto worker = ports_.spawner.spawn(
      {"velutrin-hotkey-question", 0, {}},
      [this, id, hotkey_thread, text = std::move(text), caption = std::move(caption)] {
        question_.thread.store(ports_.messages.current_thread_id());
        const int answer = ports_.message_boxes.message_box(0, text, caption, kConflictBoxStyle);
        (void)ports_.messages.post_thread_message(hotkey_thread, kHotkeyConflictAnsweredMessage,
                                                  static_cast<std::uint64_t>(id), answer);
        question_.done.store(true);
      });
  if (!worker) {
    // Without a box the chord stays unregistered and unhandled, as a No.
    log_line("failed to ask about the " + std::string(ai_hotkey_name(id)) + " conflict: " + worker.error());
    question_.done.store(true);
    return;
  }
  question_.worker = std::move(*worker);
}

void GlobalHotkeys::on_conflict_answer(int id, int answer) {
  question_.worker.join();
  if (id != kAltYHotkeyId && id != kAltNHotkeyId) return;
  const Registered& state = id == kAltYHotkeyId ? alt_y_ : alt_n_;
  const auto current = ports_.hotkeys.current();
  const input::HotkeyParts& keys = id == kAltYHotkeyId ? current->alt_y : current->alt_n;
  // The settings may have changed while the box was open; the answer holds
  // only for the chord it was asked about.
  const bool still_wanted = current->ai_hotkeys_enabled && !state.registered && keys.alt && !keys.ctrl &&
                            !keys.shift && keys.vk == question_.vk;
  if (answer == platform::id::yes) {
    if (still_wanted) {
      (id == kAltYHotkeyId ? alt_y_fallback_ : alt_n_fallback_).store(true);
      log_line(std::string(ai_hotkey_name(id)) + " will be intercepted with keyboard hook fallback");
    }
  } else {
    (id == kAltYHotkeyId ? declined_alt_y_ : declined_alt_n_) = question_.vk;
  }
  // The other AI hotkey may be waiting for its question, and a change made
  // while the box was open has been applied in the record meanwhile.
  registration_pass();
}

void GlobalHotkeys::close_open_question() {
  // A box still open at quit is answered No so its thread can be joined.
  while (!question_.done.load()) {
    const platform::ThreadId asker = question_.thread.load();
    if (asker != 0 && ports_.message_boxes.answer_thread_message_boxes(asker, platform::id::no)) break;
    // The box is not up yet: it will be in a moment.
    std::this_thread::yield();
  }
  question_.worker.join();
}

void GlobalHotkeys::register_screenshot_and_clipboard_hotkeys(const GlobalHotkeyState& state) {
  const auto wanted = [](input::DesktopShortcut shortcut, const input::HotkeyParts& keys) -> std::optional<Wanted> {
    const auto chord = input::desktop_chord(shortcut, keys);
    if (!chord) return std::nullopt;
    return Wanted{chord->modifiers, static_cast<platform::VirtualKey>(chord->vk)};
  };
  std::optional<Wanted> screenshot;
  if (state.screenshot_hotkey_enabled) screenshot = wanted(input::DesktopShortcut::screenshot, state.screenshot);
  (void)register_if_changed(kScreenshotHotkeyId, screenshot_, screenshot, "screenshot");

  std::optional<Wanted> clipboard;
  if (input::clipboard_history_chord_wanted(state.clipboard_history_enabled, state.clipboard_history_hotkeys_enabled,
                                            state.remap_hotkeys_enabled, ports_.hook_sees_user_input)) {
    clipboard = wanted(input::DesktopShortcut::clipboard_history, state.clipboard_history);
  }
  const bool clipboard_registered =
      register_if_changed(kClipboardHistoryHotkeyId, clipboard_, clipboard, "clipboard history Win+C");
  clipboard_registered_.store(clipboard_registered);
  if (ports_.actions.clipboard_hotkey_registered) ports_.actions.clipboard_hotkey_registered(clipboard_registered);
}

bool GlobalHotkeys::register_if_changed(int id, Registered& state, const std::optional<Wanted>& wanted,
                                        std::string_view name) {
  if (!wanted) {
    release(id, state);
    return false;
  }
  if (state.registered && state.vk == wanted->vk && state.modifiers == wanted->modifiers) return true;
  // A chord tried again while another program still holds it is not logged again.
  const bool tried_before = !state.registered && state.held_elsewhere && state.vk == wanted->vk &&
                            state.modifiers == wanted->modifiers;
  release(id, state);
  const auto registered = ports_.registration.register_hotkey(id, wanted->modifiers, wanted->vk);
  if (registered || registered_anyway(registered.error())) {
    state = {true, wanted->modifiers, wanted->vk};
    return true;
  }
  state = {false, wanted->modifiers, wanted->vk, held_elsewhere(registered.error())};
  if (!tried_before || !state.held_elsewhere) {
    log_line("failed to register " + std::string(name) + " hotkey: " + registered.error().message);
  }
  return false;
}

}  // namespace velutrin::app
