// The low-level mouse hook: its own thread "velutrin-mouse-hook" (the same
// install, retry and reinstall life as the keyboard hook's) and the callback
// every mouse event of the session passes through. A press tells the
// auto-switching engine the word in progress is over; remapped side buttons
// and wheel tilts are swallowed and their shortcut typed by the hook's one
// worker, so the callback returns at once and presses keep their order.
#pragma once

#include <atomic>
#include <memory>
#include <optional>

#include "autoswitch/autoswitch_engine.h"
#include "common/clock.h"
#include "common/sleeper.h"
#include "common/spawner.h"
#include "input/key_injector.h"
#include "input/unseen_input_watch.h"
#include "keyboard_hook/hook_neighbours.h"
#include "keyboard_hook/hook_thread_loop.h"
#include "keyboard_hook/mouse_remaps.h"
#include "keyboard_hook/mouse_shortcut_worker.h"
#include "keyboard_hook/published_for_hook.h"
#include "platform/input_ports.h"

namespace velutrin::keyboard_hook {

struct MouseHookPorts {
  platform::InputPorts input;
  const Clock& clock;
  Sleeper& sleeper;
  autoswitch::AutoswitchEngine& engine;
  input::KeyInjector& injector;
  HookHealth& health;
  // Where the user's keys wait while a shortcut is typed; none: they never wait.
  ShortcutKeyHold* key_hold{nullptr};
  // Told of every event the hook sees; none: unseen input is not looked for.
  input::UnseenInputWatch* unseen_input{nullptr};
};

class MouseHook {
 public:
  explicit MouseHook(MouseHookPorts ports);
  MouseHook(const MouseHook&) = delete;
  MouseHook& operator=(const MouseHook&) = delete;

  // Starts the worker that types the shortcuts, then the hook thread. The
  // worker lives until the hook object ends; end the thread first.
  [[nodiscard]] Result<Thread> start(Spawner& spawner);
  // Only the worker, for a caller that feeds the callback itself.
  void start_worker(Spawner& spawner);
  void run();
  bool request_reinstall();
  void request_end();

  // The callback.
  std::int64_t proc(int code, std::uint64_t message, const platform::MouseHookEvent* event);

  // From the settings apply step, on any thread; the next event sees it.
  void apply_mouse_remap_settings(const config::GeneralConfig& general);
  [[nodiscard]] MouseRemapSettings settings() const { return *settings_.load(); }

  // What the hook monitor reads.
  [[nodiscard]] platform::ThreadId thread_id() const { return thread_id_.load(); }
  [[nodiscard]] bool installed() const { return installed_.load(); }
  [[nodiscard]] std::uint32_t silence_ms() const { return monitor_ms() - last_event_ms_.load(); }
  [[nodiscard]] std::uint64_t event_count() const { return event_count_.load(); }
  [[nodiscard]] std::optional<Millis> callback_running_for() const;

 private:
  bool install();
  void unhook();
  std::int64_t pass(int code, std::uint64_t message, const platform::MouseHookEvent* event);
  std::int64_t finish(Millis started, std::int64_t result);
  // Worker thread: the shortcut as the user would type it.
  void type_shortcut(MouseShortcut shortcut);
  void wake_worker_after_callback();
  // In the callback: true when the button's press or release waits with the
  // user's held keys.
  bool hold_click(std::uint64_t message, const platform::MouseHookEvent& event);
  // The holds' workers, for what they posted from inside a callback.
  void wake_holds();
  // Worker thread: true when the user's keys wait until the shortcut is typed.
  bool hold_keys_meanwhile();
  [[nodiscard]] std::uint32_t monitor_ms() const;

  MouseHookPorts ports_;
  const Millis clock_start_;
  PublishedForHook<MouseRemapSettings> settings_{MouseRemapSettings{}};

  std::atomic<platform::ThreadId> thread_id_{0};
  HookThreadEnd end_{ports_.sleeper};
  std::atomic<platform::HookHandle> handle_{0};
  std::atomic<bool> installed_{false};
  std::atomic<std::uint32_t> last_event_ms_{0};
  std::atomic<std::uint64_t> event_count_{0};
  std::atomic<std::int64_t> busy_since_ms_{-1};
  // Declared last: stopped and joined first, before what it reaches.
  MouseShortcutWorker worker_;
};

}  // namespace velutrin::keyboard_hook
