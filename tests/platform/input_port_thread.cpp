/*
 * Runs a message loop on a spawned thread and lets other threads install hooks and register
 * hotkeys there. The constructor waits for the loop to answer a greeting; after that, such calls
 * queue a task, post a wake-up message and wait for the result, so they need the loop still
 * running. Hook callbacks and the loop add to records guarded by mutex_, and readers get copies.
 * The destructor asks the loop to end and joins the thread.
 */
#include "input_port_thread.h"

#include <algorithm>
#include <utility>

namespace velutrin::platform::testing {

// When the spawn fails, thread_ stays empty and id_ stays 0, so running() is false and the
// destructor has nothing to join.
PortThread::PortThread(PortThreadSession session, std::set<std::uint64_t> markers)
    : session_(std::move(session)), markers_(std::move(markers)) {
  auto thread = session_.spawner.spawn({.name = "input-port-thread"}, [this] { loop(); });
  if (!thread) return;
  thread_ = std::move(*thread);
  // Windows gives a thread its message queue only when it first calls the
  // window system, so the first posts may be refused: greet until the loop
  // answers.
  (void)session_.eventually([this] {
    // id_ is 0 until loop() stores it, and nothing is posted before that. Extra greetings may
    // queue up; the loop drops those it takes unrecorded.
    const ThreadId id = id_;
    if (id != 0 && !greeted_) (void)session_.ports.messages.post_thread_message(id, hello_message, 0, 0);
    return greeted_.load() || ended_.load();
  });
}

PortThread::~PortThread() {
  if (!thread_.joinable()) return;
  (void)session_.eventually([this] {
    if (!ended_) (void)session_.ports.messages.post_thread_message(id_, end_message, 0, 0);
    return ended_.load();
  });
  thread_.join();
}

void PortThread::loop() {
  ThreadMessages& messages = session_.ports.messages;
  id_ = messages.current_thread_id();
  ThreadMessage message;
  for (;;) {
    const int got = messages.get_message(message);
    last_get_message_ = got;
    if (got == 0) {
      const std::lock_guard lock(mutex_);
      messages_.push_back(message);  // wm::quit, with its exit code
    }
    // 0 stands for wm::quit and a negative result for a failed call; both end the loop, but only
    // the quit is recorded.
    if (got <= 0) break;
    if (message.message == hello_message) {
      greeted_ = true;
      continue;
    }
    if (message.message == end_message) break;
    if (message.message == run_tasks_message) {
      for (;;) {
        std::function<void()> task;
        {
          const std::lock_guard lock(mutex_);
          if (tasks_.empty()) break;
          task = std::move(tasks_.front());
          tasks_.pop_front();
        }
        // Called with mutex_ released, because the task from install_hook locks it itself and a
        // std::mutex must not be locked twice by one thread.
        task();
      }
      continue;
    }
    {
      const std::lock_guard lock(mutex_);
      messages_.push_back(message);
    }
    messages.dispatch_message(message);
  }
  // A thread that owns hooks and hotkeys removes them before it ends.
  if (keyboard_hook_ != 0) session_.ports.hooks.unhook(keyboard_hook_);
  if (mouse_hook_ != 0) session_.ports.hooks.unhook(mouse_hook_);
  // With hotkeys_ {9475, 9475} and one chord freed per call, the first entry frees both, and the
  // second entry's first call fails and ends its inner loop.
  for (const int hotkey : hotkeys_) {
    // An id registered twice (with two chords) is unregistered twice.
    for (int i = 0; i < 2 && session_.ports.hotkeys.unregister_hotkey(hotkey); ++i) {
    }
  }
  // Set last, so whoever sees it true knows the cleanup above has been tried.
  ended_ = true;
}

// The event is recorded before the decision, so swallowed ones show up too. The swallow function
// runs with mutex_ held and must not call seen(), messages() or run() on this object.
bool PortThread::take(const Seen& seen) {
  const std::lock_guard lock(mutex_);
  seen_.push_back(seen);
  const Swallow& swallow = seen.keyboard ? key_swallow_ : mouse_swallow_;
  return swallow && swallow(seen);
}

std::int64_t PortThread::on_key(HookHandle hook, int code, std::uint64_t message, const KeyboardHookEvent* event) {
  // Windows wants negative codes passed on unprocessed. The checks short-circuit, so take() runs
  // only for marked events; returning 1 keeps the event from older hooks.
  if (code >= 0 && event != nullptr && markers_.contains(event->extra_info) &&
      take({session_.ports.messages.current_thread_id(), message, true, *event, {}})) {
    return 1;
  }
  return session_.ports.hooks.call_next_keyboard_hook(hook, code, message, event);
}

std::int64_t PortThread::on_mouse(HookHandle hook, int code, std::uint64_t message, const MouseHookEvent* event) {
  if (code >= 0 && event != nullptr && markers_.contains(event->extra_info) &&
      take({session_.ports.messages.current_thread_id(), message, false, {}, *event})) {
    return 1;
  }
  return session_.ports.hooks.call_next_mouse_hook(hook, code, message, event);
}

template <class Install>
std::expected<HookHandle, OsError> PortThread::install_hook(bool keyboard, Swallow swallow, Install install) {
  return run([this, keyboard, swallow = std::move(swallow), install]() mutable -> std::expected<HookHandle, OsError> {
    // The callback learns its own handle through this cell once the system
    // has answered.
    auto handle = std::make_shared<std::atomic<HookHandle>>(0);
    auto installed = install(handle);
    // A refused install leaves an earlier hook's handle and swallow function in place; a
    // successful one replaces both, even with an empty function.
    if (!installed) return installed;
    *handle = *installed;
    (keyboard ? keyboard_hook_ : mouse_hook_) = *installed;
    const std::lock_guard lock(mutex_);
    (keyboard ? key_swallow_ : mouse_swallow_) = std::move(swallow);
    return installed;
  });
}

std::expected<HookHandle, OsError> PortThread::install_keyboard_hook(Swallow swallow) {
  return install_hook(true, std::move(swallow), [this](const std::shared_ptr<std::atomic<HookHandle>>& handle) {
    return session_.ports.hooks.install_keyboard_hook(
        [this, handle](int code, std::uint64_t message, const KeyboardHookEvent* event) {
          return on_key(handle->load(), code, message, event);
        });
  });
}

std::expected<HookHandle, OsError> PortThread::install_mouse_hook(Swallow swallow) {
  return install_hook(false, std::move(swallow), [this](const std::shared_ptr<std::atomic<HookHandle>>& handle) {
    return session_.ports.hooks.install_mouse_hook(
        [this, handle](int code, std::uint64_t message, const MouseHookEvent* event) {
          return on_mouse(handle->load(), code, message, event);
        });
  });
}

bool PortThread::unhook(HookHandle hook) {
  return run([this, hook] {
    const bool removed = session_.ports.hooks.unhook(hook);
    // Forgetting the handle keeps loop() from unhooking it again when it ends.
    if (keyboard_hook_ == hook) keyboard_hook_ = 0;
    if (mouse_hook_ == hook) mouse_hook_ = 0;
    return removed;
  });
}

std::expected<void, OsError> PortThread::register_hotkey(int id, std::uint32_t modifiers, VirtualKey key) {
  return run([this, id, modifiers, key] {
    auto registered = session_.ports.hotkeys.register_hotkey(id, modifiers, key);
    if (registered) hotkeys_.push_back(id);
    return registered;
  });
}

std::expected<void, OsError> PortThread::unregister_hotkey(int id) {
  return run([this, id] {
    auto removed = session_.ports.hotkeys.unregister_hotkey(id);
    if (removed) {
      if (const auto found = std::find(hotkeys_.begin(), hotkeys_.end(), id); found != hotkeys_.end()) {
        // Only one entry goes: from {9475, 9475} one 9475 stays for the other chord.
        hotkeys_.erase(found);
      }
    }
    return removed;
  });
}

std::vector<PortThread::Seen> PortThread::seen() const {
  // The lock covers the copy, since a callback may be appending at the same moment.
  const std::lock_guard lock(mutex_);
  return seen_;
}

std::vector<PortThread::Seen> PortThread::seen_keys() const {
  const std::lock_guard lock(mutex_);
  std::vector<Seen> keys;
  std::copy_if(seen_.begin(), seen_.end(), std::back_inserter(keys), [](const Seen& seen) { return seen.keyboard; });
  return keys;
}

std::vector<ThreadMessage> PortThread::messages() const {
  const std::lock_guard lock(mutex_);
  return messages_;
}

}  // namespace velutrin::platform::testing
