// Starting threads. Every thread of the program is started through a Spawner,
// so names and stack sizes are set in one place, a failure to start is a
// result the caller sees, and tests can account for every thread.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "common/result.h"

namespace velutrin {

struct ThreadOptions {
  std::string name;                // shown by debuggers; empty for anonymous workers
  std::size_t stack_size_bytes{0};  // 0: the platform's default
  // Runs on the thread when an exception escaped `body` (which every Spawner
  // catches at the thread's top and logs, see common/thread_body.h), so the
  // owner can mark its work as stopped.
  std::function<void()> on_failure{};
  // The thread answers the system's input as it comes (a low-level hook,
  // which the system waits for): it runs above normal priority where the
  // platform allows, so a busy PC reaches it well within the hook time-out.
  bool serves_input{false};
};

// What a Spawner implementation hands back for one started thread.
class ThreadControl {
 public:
  virtual ~ThreadControl() = default;
  virtual void join() = 0;
  virtual void detach() = 0;
};

// A started thread. Like std::jthread it joins when destroyed unless it was
// detached or joined; short-lived workers call detach().
class Thread {
 public:
  Thread() = default;
  explicit Thread(std::unique_ptr<ThreadControl> control) : control_(std::move(control)) {}
  Thread(Thread&&) noexcept = default;
  Thread& operator=(Thread&& other) noexcept {
    if (this != &other) {
      join();
      control_ = std::move(other.control_);
    }
    return *this;
  }
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;
  ~Thread() { join(); }

  [[nodiscard]] bool joinable() const { return control_ != nullptr; }
  void join() {
    if (control_) {
      control_->join();
      control_.reset();
    }
  }
  void detach() {
    if (control_) {
      control_->detach();
      control_.reset();
    }
  }

 private:
  std::unique_ptr<ThreadControl> control_;
};

class Spawner {
 public:
  virtual ~Spawner() = default;
  // Starts `body` on a new thread; the error text says why it could not start.
  [[nodiscard]] virtual Result<Thread> spawn(const ThreadOptions& options, std::function<void()> body) = 0;
};

}  // namespace velutrin
