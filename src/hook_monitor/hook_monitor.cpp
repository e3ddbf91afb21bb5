#include "hook_monitor/hook_monitor.h"

#include <chrono>
#include <limits>

#include "commands/page_events.h"
#include "common/json_write.h"
#include "common/log.h"
#include "localization/messages.h"
#include "statistics/event_names.h"

namespace velutrin::hook_monitor {
namespace {

std::string file_name_part(const std::string& path) {
  const auto slash = path.find_last_of("\\/");
  if (slash == std::string::npos || slash + 1 == path.size()) return path;
  return path.substr(slash + 1);
}

}  // namespace

HookMonitor::HookMonitor(HookMonitorPorts ports)
    : ports_(std::move(ports)), wake_(ports_.sleeper.make_wake_signal()) {}

HookMonitor::~HookMonitor() { stop_watchdog(); }

void HookMonitor::watch(WatchedHook keyboard, WatchedHook mouse) {
  const std::lock_guard lock(mutex_);
  keyboard_ = std::move(keyboard);
  mouse_ = std::move(mouse);
}

void HookMonitor::set_event_sink(PageEventSink sink) {
  const std::lock_guard lock(mutex_);
  sink_ = std::move(sink);
}

void HookMonitor::apply_settings(const config::GeneralConfig& general) {
  ui_language_.store(std::make_shared<const std::string>(general.ui_language));
  const std::lock_guard lock(mutex_);
  correction_hotkey_ = {general.alt_n_hotkey_ctrl, general.alt_n_hotkey_alt, general.alt_n_hotkey_shift, false,
                        general.alt_n_hotkey_vk, 0};
}

HookBeat HookMonitor::beat_of(const WatchedHook& hook) {
  HookBeat beat;
  beat.installed = hook.installed && hook.installed();
  beat.silence_ms = hook.silence_ms ? hook.silence_ms() : 0;
  beat.event_count = hook.event_count ? hook.event_count() : 0;
  if (hook.callback_running_for) beat.callback_running_for = hook.callback_running_for();
  return beat;
}

std::uint64_t HookMonitor::user_idle_ms() {
  const auto last = ports_.last_input.last_input_tick();
  if (!last) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint32_t>(ports_.last_input.tick_count() - *last);
}

std::uint64_t HookMonitor::now_unix_ms() const {
  const auto since_epoch = std::chrono::duration_cast<Millis>(ports_.clock.wall().time_since_epoch()).count();
  return since_epoch > 0 ? static_cast<std::uint64_t>(since_epoch) : 0;
}

HookStatus HookMonitor::status() {
  WatchedHook keyboard;
  WatchedHook mouse;
  std::optional<SlowHookCallback> slow;
  input::HotkeyParts correction_hotkey;
  {
    const std::lock_guard lock(mutex_);
    keyboard = keyboard_;
    mouse = mouse_;
    slow = last_slow_;
    correction_hotkey = correction_hotkey_;
  }
  const input::ServedShortcuts served =
      ports_.served_shortcuts != nullptr ? ports_.served_shortcuts->current() : input::ServedShortcuts{};
  return build_hook_status(beat_of(keyboard), beat_of(mouse), user_idle_ms(), slow, now_unix_ms(),
                           *ui_language_.load(), ports_.hooks_see_user_input, correction_hotkey, served);
}

Status HookMonitor::reinstall_hooks() {
  WatchedHook keyboard;
  WatchedHook mouse;
  {
    const std::lock_guard lock(mutex_);
    keyboard = keyboard_;
    mouse = mouse_;
  }
  const bool keyboard_posted = keyboard.request_reinstall && keyboard.request_reinstall();
  const bool mouse_posted = mouse.request_reinstall && mouse.request_reinstall();
  if (!keyboard_posted && !mouse_posted) return fail("Hook threads are not running");
  return ok();
}

void HookMonitor::emit(std::string_view event, const Json& payload) {
  PageEventSink sink;
  {
    const std::lock_guard lock(mutex_);
    sink = sink_;
  }
  // The payload carries other programs' window titles and process paths,
  // which need not be well-formed UTF-8.
  if (sink) sink(event, to_compact_json(payload));
}

void HookMonitor::emit_hook_status() {
  {
    const std::lock_guard lock(mutex_);
    if (!sink_) return;
  }
  emit(commands::events::hook_status, to_json(status()));
}

void HookMonitor::report_slow_callback(std::string_view hook, std::uint64_t milliseconds) {
  // Only the foreground window's handle is taken here: asking a window for
  // its title can wait for that window's thread, and this thread is already
  // late with its answer to the system.
  PendingSlowCall call{hook == "keyboard", milliseconds, ports_.windows.foreground_window(), now_unix_ms()};
  {
    const std::lock_guard lock(pending_mutex_);
    pending_ = call;
  }
  if (wake_) wake_->notify();
}

SlowHookCallback HookMonitor::resolve(const PendingSlowCall& call) {
  SlowHookCallback slow;
  slow.hook = call.keyboard ? "keyboard" : "mouse";
  slow.duration_ms = call.duration_ms;
  slow.at_unix_ms = call.at_unix_ms;
  if (call.foreground == 0) {
    slow.foreground_title = localization::kNoForegroundWindow;
    slow.foreground_process = localization::kUnknownProgram;
    return slow;
  }
  slow.foreground_title = ports_.windows.window_title(call.foreground);
  const auto owner = ports_.windows.window_thread_process(call.foreground);
  if (!owner || owner->process == 0) {
    slow.foreground_process = localization::kUnknownProgram;
  } else if (auto path = ports_.windows.process_image_path(owner->process); path && !path->empty()) {
    slow.foreground_process = file_name_part(*path);
  } else {
    slow.foreground_process = "pid:" + std::to_string(owner->process);
  }
  slow.was_hung = ports_.windows.is_hung_app_window(call.foreground);
  return slow;
}

void HookMonitor::resolve_pending_slow_calls() {
  std::optional<PendingSlowCall> call;
  {
    const std::lock_guard lock(pending_mutex_);
    call.swap(pending_);
  }
  if (!call) return;
  const SlowHookCallback slow = resolve(*call);
  {
    const std::lock_guard lock(mutex_);
    last_slow_ = slow;
  }
  emit(commands::events::hook_slow_callback, to_json(slow));
}

bool HookMonitor::reinstall_if_due(std::string_view kind, const WatchedHook& hook, bool installed, bool healthy,
                                   std::optional<Millis>& last_request) {
  if (!installed || healthy) return false;
  const Millis now = ports_.clock.monotonic();
  if (last_request && now - *last_request <= kReinstallGate) return false;
  log_line("watchdog: " + std::string(kind) + " hook looks dead, reinstalling");
  if (kind == "keyboard" && ports_.track_event) ports_.track_event(statistics::events::kHookReinstall);
  last_request = now;
  if (!hook.request_reinstall || !hook.request_reinstall()) {
    log_line("watchdog: " + std::string(kind) + " reinstall request could not be queued");
  }
  return true;
}

void HookMonitor::watchdog_pass() {
  resolve_pending_slow_calls();
  WatchedHook keyboard;
  WatchedHook mouse;
  {
    const std::lock_guard lock(mutex_);
    keyboard = keyboard_;
    mouse = mouse_;
  }
  const HookStatus now = status();
  (void)reinstall_if_due("keyboard", keyboard, now.keyboard_installed, now.keyboard_healthy, keyboard_requested_at_);
  (void)reinstall_if_due("mouse", mouse, now.mouse_installed, now.mouse_healthy, mouse_requested_at_);
  emit_hook_status();
}

Status HookMonitor::start_watchdog(Spawner& spawner) {
  if (started_.exchange(true)) return ok();
  auto thread = spawner.spawn(ThreadOptions{"velutrin-hook-watchdog", 0, {}}, [this] { run_watchdog(); });
  if (!thread) {
    started_.store(false);
    return fail(thread.error());
  }
  watchdog_ = std::move(*thread);
  return ok();
}

void HookMonitor::stop_watchdog() {
  stopping_.store(true);
  if (wake_) wake_->notify();
  watchdog_.join();
}

void HookMonitor::run_watchdog() {
  Millis next_pass = ports_.clock.monotonic() + kWatchdogInterval;
  while (!stopping_.load()) {
    const Millis now = ports_.clock.monotonic();
    if (now < next_pass) {
      // Woken early by a slow-callback report: the page hears of it now,
      // not at the next pass.
      if (wake_) {
        (void)wake_->wait_for(next_pass - now);
      } else {
        ports_.sleeper.sleep_for(next_pass - now);
      }
      if (stopping_.load()) break;
      resolve_pending_slow_calls();
      continue;
    }
    watchdog_pass();
    next_pass = ports_.clock.monotonic() + kWatchdogInterval;
  }
}

}  // namespace velutrin::hook_monitor
