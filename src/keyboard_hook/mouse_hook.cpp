#include "keyboard_hook/mouse_hook.h"

#include <array>

#include "autoswitch/engine_state.h"
#include "common/log.h"

namespace velutrin::keyboard_hook {
namespace {

namespace vk = platform::vk;

// How long a shortcut waits for a keyboard remap's shortcut to be typed
// before it is typed anyway, in milliseconds: far longer than one takes.
constexpr int kHoldTries = 500;

platform::VirtualKey button_of(std::uint32_t message, std::uint32_t mouse_data) {
  namespace wm = platform::wm;
  switch (message) {
    case wm::lbuttondown:
    case wm::lbuttonup: return vk::lbutton;
    case wm::rbuttondown:
    case wm::rbuttonup: return vk::rbutton;
    case wm::mbuttondown:
    case wm::mbuttonup: return vk::mbutton;
    default: return (mouse_data >> 16U) == 2U ? vk::xbutton2 : vk::xbutton1;
  }
}

}  // namespace

MouseHook::MouseHook(MouseHookPorts ports)
    : ports_(std::move(ports)),
      clock_start_(ports_.clock.monotonic()),
      worker_(ports_.sleeper, [this](MouseShortcut shortcut) { type_shortcut(shortcut); }) {}

std::uint32_t MouseHook::monitor_ms() const {
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>((ports_.clock.monotonic() - clock_start_).count()));
}

void MouseHook::start_worker(Spawner& spawner) { (void)worker_.start(spawner); }

Result<Thread> MouseHook::start(Spawner& spawner) {
  end_.clear();
  start_worker(spawner);
  return spawner.spawn(ThreadOptions{"velutrin-mouse-hook", 0, {}, true}, [this] { run(); });
}

bool MouseHook::install() {
  auto hook = ports_.input.hooks.install_mouse_hook(
      [this](int code, std::uint64_t message, const platform::MouseHookEvent* event) {
        return proc(code, message, event);
      });
  if (!hook) {
    installed_.store(false);
    ports_.health.emit_hook_status();
    log_line("mouse hook installation failed: " + hook.error().describe());
    return false;
  }
  handle_.store(*hook);
  installed_.store(true);
  last_event_ms_.store(monitor_ms());
  ports_.health.emit_hook_status();
  log_line("mouse hook installed");
  return true;
}

void MouseHook::unhook() {
  const platform::HookHandle handle = handle_.exchange(0);
  if (handle != 0) (void)ports_.input.hooks.unhook(handle);
  installed_.store(false);
  ports_.health.emit_hook_status();
}

void MouseHook::run() {
  run_hook_thread(ports_.input.messages, end_, thread_id_,
                  HookThreadSteps{"mouse", [this] { return install(); }, [this] { unhook(); },
                                  [this] {
                                    worker_.wake();
                                    wake_holds();
                                  }});
}

bool MouseHook::request_reinstall() {
  return ports_.input.messages.post_thread_message(thread_id_.load(), kReinstallHookMessage, 0, 0);
}

void MouseHook::request_end() {
  end_.request();
  // The flag reaches a thread between installs; the message, its loop.
  (void)ports_.input.messages.post_thread_message(thread_id_.load(), kEndHookThreadMessage, 0, 0);
}

std::optional<Millis> MouseHook::callback_running_for() const {
  const std::int64_t since = busy_since_ms_.load();
  if (since < 0) return std::nullopt;
  return ports_.clock.monotonic() - Millis(since);
}

std::int64_t MouseHook::pass(int code, std::uint64_t message, const platform::MouseHookEvent* event) {
  return ports_.input.hooks.call_next_mouse_hook(handle_.load(), code, message, event);
}

std::int64_t MouseHook::finish(Millis started, std::int64_t result) {
  busy_since_ms_.store(-1);
  const Millis elapsed = ports_.clock.monotonic() - started;
  if (elapsed >= kSlowCallback) {
    ports_.health.report_slow_callback("mouse", static_cast<std::uint64_t>(elapsed.count()));
  }
  return result;
}

std::int64_t MouseHook::proc(int code, std::uint64_t message, const platform::MouseHookEvent* event) {
  if (code < 0) return pass(code, message, event);

  const Millis started = ports_.clock.monotonic();
  last_event_ms_.store(static_cast<std::uint32_t>(static_cast<std::uint64_t>((started - clock_start_).count())));
  event_count_.fetch_add(1);
  busy_since_ms_.store(started.count());
  if (event == nullptr) {
    if (ports_.unseen_input != nullptr) (void)ports_.unseen_input->hook_saw(false, std::nullopt);
    return finish(started, pass(code, message, event));
  }
  // The keyboard hook acts on a finding of input gone by unseen, at its next key.
  if (ports_.unseen_input != nullptr) (void)ports_.unseen_input->hook_saw(false, event->time);

  const MouseDecision decision = decide_mouse_event(settings_.for_hook(), message, event->mouse_data);
  // A click while the user's keys are held back waits with them, in the
  // order it came: a Ctrl pressed just before it would otherwise reach the
  // window after the click, and Ctrl+click be a plain click. Ended words are
  // forgotten when it comes back.
  if (!decision.swallow && autoswitch::is_button_message(static_cast<std::uint32_t>(message)) &&
      hold_click(message, *event)) {
    return finish(started, 1);
  }
  if (decision.button_down) ports_.engine.clear_typing_buffer();
  // The callback only hands the shortcut over; the worker types it.
  if (decision.shortcut != MouseShortcut::none &&
      worker_.hand_over_unwoken(decision.shortcut) == MouseShortcutWorker::HandOver::queued_worker_asleep) {
    wake_worker_after_callback();
  }
  if (decision.swallow) return finish(started, 1);
  return finish(started, pass(code, message, event));
}

bool MouseHook::hold_click(std::uint64_t message, const platform::MouseHookEvent& event) {
  input::KeyEvent click;
  click.message = static_cast<std::uint32_t>(message);
  const bool x = click.message == platform::wm::xbuttondown || click.message == platform::wm::xbuttonup;
  click.vk = button_of(click.message, event.mouse_data);
  click.scan = x ? (event.mouse_data >> 16U) : 0U;
  click.extra_info = event.extra_info;
  click.injected = (event.flags & platform::llmhf::injected) != 0;
  // The holds in the keyboard hook's order: the keys after a remapped
  // shortcut first, then those behind a re-typing.
  bool held = false;
  if (ports_.key_hold != nullptr && ports_.key_hold->hold_back_click(click)) {
    ports_.engine.replayed_key_taken(click);
    held = true;
  } else {
    held = ports_.engine.hold_back(click);
  }
  // Either hold may have posted its replay (a click of its own coming back
  // may be the last it waited for): run once this callback returned.
  if (!ports_.input.messages.post_thread_message(thread_id_.load(), kAfterCallbackMessage, 0, 0)) wake_holds();
  return held;
}

void MouseHook::wake_holds() {
  ports_.engine.wake_worker();
  if (ports_.key_hold != nullptr) ports_.key_hold->wake_worker();
}

void MouseHook::wake_worker_after_callback() {
  // Woken from inside the callback, the worker may take the processor from
  // the hook thread at once and the callback waits for the whole switch.
  // Posted to this thread's own queue instead, the wake follows right after
  // the callback has returned. Not on the hook thread (no queue): at once.
  if (!ports_.input.messages.post_thread_message(thread_id_.load(), kAfterCallbackMessage, 0, 0)) worker_.wake();
}

bool MouseHook::hold_keys_meanwhile() {
  if (ports_.key_hold == nullptr) return false;
  // A keyboard remap may still be typing its own shortcut with the keys
  // held; ours waits for it rather than cut into it or into its replay.
  for (int tries = 0; tries < kHoldTries; ++tries) {
    if (ports_.key_hold->hold_keys_for_shortcut()) return true;
    ports_.sleeper.sleep_for(Millis(1));
  }
  return false;
}

void MouseHook::type_shortcut(MouseShortcut shortcut) {
  const bool holding = hold_keys_meanwhile();
  static constexpr std::array<platform::VirtualKey, 2> ctrl_w{vk::control, platform::VirtualKey{'W'}};
  static constexpr std::array<platform::VirtualKey, 2> alt_left{vk::menu, vk::left};
  static constexpr std::array<platform::VirtualKey, 2> alt_right{vk::menu, vk::right};
  switch (shortcut) {
    case MouseShortcut::ctrl_w: ports_.injector.send_key_chord_at_once(ctrl_w); break;
    case MouseShortcut::alt_left: ports_.injector.send_key_chord_at_once(alt_left); break;
    case MouseShortcut::alt_right: ports_.injector.send_key_chord_at_once(alt_right); break;
    case MouseShortcut::none: break;
  }
  if (holding) ports_.key_hold->shortcut_typed();
}

void MouseHook::apply_mouse_remap_settings(const config::GeneralConfig& general) {
  settings_.publish(MouseRemapSettings::from_config(general));
}

}  // namespace velutrin::keyboard_hook
