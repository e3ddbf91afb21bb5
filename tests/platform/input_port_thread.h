// A thread of the program as the input facilities see it: it runs a message
// loop, may hold a keyboard and a mouse hook, registers hotkeys, and records
// what reached it. Calls that Windows ties to the calling thread (hooks,
// hotkeys, the quit message) are run on it through its own queue.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include "common/spawner.h"
#include "platform/input_ports.h"

namespace velutrin::platform::testing {

// What the session under test lends a thread: the facilities, a way to start
// threads, and a way to wait until the session has delivered something.
struct PortThreadSession {
  InputPorts ports;
  Spawner& spawner;
  std::function<bool(const std::function<bool()>& done)> eventually;
};

class PortThread {
 public:
  // One event that reached a hook of this thread, with the thread the
  // callback ran on. Keyboard and mouse events share one sequence, so the
  // order across kinds shows.
  struct Seen {
    ThreadId on_thread{0};
    std::uint64_t message{0};
    bool keyboard{true};
    KeyboardHookEvent key;
    MouseHookEvent mouse;
  };
  // Decides for a recorded event whether the hook swallows it.
  using Swallow = std::function<bool(const Seen& event)>;

  // Private thread messages of the helper itself.
  static constexpr std::uint32_t hello_message = wm::app + 0x3A0;
  static constexpr std::uint32_t run_tasks_message = wm::app + 0x3A1;
  static constexpr std::uint32_t end_message = wm::app + 0x3A2;

  // Hooks record only events whose extra information is in `markers`; other
  // programs' input on a real desktop is passed on untouched.
  PortThread(PortThreadSession session, std::set<std::uint64_t> markers);
  // Ends the loop (the thread removes its hooks and hotkeys) and joins.
  ~PortThread();
  PortThread(const PortThread&) = delete;
  PortThread& operator=(const PortThread&) = delete;

  [[nodiscard]] ThreadId id() const { return id_; }
  [[nodiscard]] bool running() const { return id_ != 0 && !ended_; }

  // Runs `task` on the thread, inside its message loop, and returns its
  // result once it has run.
  template <class Task>
  auto run(Task task) -> decltype(task()) {
    using Value = decltype(task());
    auto promise = std::make_shared<std::promise<Value>>();
    auto future = promise->get_future();
    auto done = std::make_shared<std::atomic<bool>>(false);
    {
      const std::lock_guard lock(mutex_);
      tasks_.push_back([promise, done, task = std::move(task)]() mutable {
        if constexpr (std::is_void_v<Value>) {
          task();
          promise->set_value();
        } else {
          promise->set_value(task());
        }
        *done = true;
      });
    }
    (void)session_.ports.messages.post_thread_message(id_, run_tasks_message, 0, 0);
    (void)session_.eventually([&] { return done->load(); });
    return future.get();
  }

  std::expected<HookHandle, OsError> install_keyboard_hook(Swallow swallow = {});
  std::expected<HookHandle, OsError> install_mouse_hook(Swallow swallow = {});
  bool unhook(HookHandle hook);
  std::expected<void, OsError> register_hotkey(int id, std::uint32_t modifiers, VirtualKey key);
  std::expected<void, OsError> unregister_hotkey(int id);
  // The thread ends without unregistering its hotkeys, as a thread that
  // fails would.
  void leave_hotkeys_registered() {
    run([this] { hotkeys_.clear(); });
  }

  [[nodiscard]] std::vector<Seen> seen() const;
  [[nodiscard]] std::vector<Seen> seen_keys() const;
  // Messages the loop took, the helper's own left out; a wm::quit that ended
  // the loop is the last.
  [[nodiscard]] std::vector<ThreadMessage> messages() const;
  // What the last get_message returned (0 after wm::quit).
  [[nodiscard]] int last_get_message() const { return last_get_message_; }

 private:
  void loop();
  // Records a marked event; true when the hook is to swallow it.
  bool take(const Seen& seen);
  template <class Install>
  std::expected<HookHandle, OsError> install_hook(bool keyboard, Swallow swallow, Install install);
  std::int64_t on_key(HookHandle hook, int code, std::uint64_t message, const KeyboardHookEvent* event);
  std::int64_t on_mouse(HookHandle hook, int code, std::uint64_t message, const MouseHookEvent* event);

  PortThreadSession session_;
  const std::set<std::uint64_t> markers_;
  Thread thread_;
  std::atomic<ThreadId> id_{0};
  std::atomic<bool> greeted_{false};
  std::atomic<bool> ended_{false};
  std::atomic<int> last_get_message_{1};

  mutable std::mutex mutex_;
  std::deque<std::function<void()>> tasks_;
  std::vector<Seen> seen_;
  std::vector<ThreadMessage> messages_;
  Swallow key_swallow_;
  Swallow mouse_swallow_;
  // Touched only on the thread itself.
  HookHandle keyboard_hook_{0};
  HookHandle mouse_hook_{0};
  std::vector<int> hotkeys_;
};

}  // namespace velutrin::platform::testing
