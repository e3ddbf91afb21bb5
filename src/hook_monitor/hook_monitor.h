// The hook monitor: the health snapshot of both hooks for the settings page,
// the record of the last slow hook callback, and the watchdog that asks a
// hook thread to put back a hook that has gone silent while the user is
// active. The hooks only stamp their heartbeat and, after a slow call, the
// time and the foreground window; the window's title and process are looked
// up here, on the watchdog thread, never on a hook thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/clock.h"
#include "common/result.h"
#include "common/sleeper.h"
#include "common/spawner.h"
#include "config/app_config.h"
#include "hook_monitor/hook_health.h"
#include "input/served_shortcuts.h"
#include "keyboard_hook/hook_neighbours.h"
#include "platform/last_input.h"
#include "platform/window_system.h"

namespace velutrin::hook_monitor {

inline constexpr Millis kWatchdogInterval{2000};
inline constexpr Millis kReinstallGate{15000};

// What the monitor reads of one hook and asks of its thread. A function
// left empty reads as a hook thread that is not running.
struct WatchedHook {
  std::function<bool()> installed;
  std::function<std::uint32_t()> silence_ms;
  std::function<std::uint64_t()> event_count;
  std::function<std::optional<Millis>()> callback_running_for;
  std::function<bool()> request_reinstall;
};

// Sends an event (name, JSON payload) to every page.
using PageEventSink = std::function<void(std::string_view event, std::string_view payload_json)>;

struct HookMonitorPorts {
  platform::WindowSystem& windows;
  platform::LastInput& last_input;
  const Clock& clock;
  Sleeper& sleeper;
  std::function<void(std::string_view)> track_event;
  // Whether the session's hooks see the user's keys (see HookStatus).
  bool hooks_see_user_input{true};
  // What the global-hotkey thread last found of the desktop shortcuts; none
  // where nothing registers them.
  const input::ServedShortcutsRecord* served_shortcuts{nullptr};
};

class HookMonitor final : public keyboard_hook::HookHealth {
 public:
  explicit HookMonitor(HookMonitorPorts ports);
  ~HookMonitor() override;
  HookMonitor(const HookMonitor&) = delete;
  HookMonitor& operator=(const HookMonitor&) = delete;

  // Before the hook threads start.
  void watch(WatchedHook keyboard, WatchedHook mouse);
  // Events go to the pages from now on; none before.
  void set_event_sink(PageEventSink sink);
  // The interface language of the messages and the correction chord the
  // status judges, as the settings apply step publishes them.
  void apply_settings(const config::GeneralConfig& general);

  [[nodiscard]] HookStatus status();
  // Looks up the window and process of a slow call reported since the last
  // look (the watchdog does it on its own; a page asking does it at once).
  void resolve_pending_slow_calls();
  // Posts a reinstall request to both hook threads; fails with "Hook threads
  // are not running" when neither took it.
  Status reinstall_hooks();

  // From the hook threads.
  void emit_hook_status() override;
  // Records the call on the hook thread without any query that could wait.
  void report_slow_callback(std::string_view hook, std::uint64_t milliseconds) override;

  // The watchdog thread; ends with the monitor.
  Status start_watchdog(Spawner& spawner);
  void stop_watchdog();
  // One watchdog pass, as the thread runs it every 2 s.
  void watchdog_pass();

 private:
  struct PendingSlowCall {
    bool keyboard{true};
    std::uint64_t duration_ms{0};
    platform::Hwnd foreground{0};
    std::uint64_t at_unix_ms{0};
  };
  [[nodiscard]] static HookBeat beat_of(const WatchedHook& hook);
  [[nodiscard]] std::uint64_t user_idle_ms();
  [[nodiscard]] std::uint64_t now_unix_ms() const;
  [[nodiscard]] SlowHookCallback resolve(const PendingSlowCall& call);
  void emit(std::string_view event, const Json& payload);
  void run_watchdog();
  bool reinstall_if_due(std::string_view kind, const WatchedHook& hook, bool installed, bool healthy,
                        std::optional<Millis>& last_request);

  HookMonitorPorts ports_;
  std::mutex mutex_;  // the watched hooks, the sink, the slow-callback record, the correction chord
  WatchedHook keyboard_;
  WatchedHook mouse_;
  PageEventSink sink_;
  std::optional<SlowHookCallback> last_slow_;
  input::HotkeyParts correction_hotkey_{kDefaultCorrectionHotkey};
  std::atomic<std::shared_ptr<const std::string>> ui_language_{std::make_shared<const std::string>("en")};

  // Filled by the hook threads; a fixed slot so a report never allocates.
  std::mutex pending_mutex_;
  std::optional<PendingSlowCall> pending_;

  std::optional<Millis> keyboard_requested_at_;
  std::optional<Millis> mouse_requested_at_;
  std::unique_ptr<WakeSignal> wake_;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> started_{false};
  Thread watchdog_;
};

}  // namespace velutrin::hook_monitor
