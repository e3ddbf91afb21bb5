// The long-lived threads the program starts at set-up. Each is kept with the
// request that asks it to end, so that quitting can stop them all and wait
// for them: a hook thread that is joined has removed its hook.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "common/spawner.h"

namespace velutrin::app {

struct OwnedThread {
  std::string name;
  Thread thread;
  // Asks the thread to end; returns at once. Empty: the thread ends by itself.
  std::function<void()> request_stop;
};

// A service that owns its worker threads itself: joining the entry stops the
// service and joins its workers.
[[nodiscard]] OwnedThread owned_service(std::string name, std::function<void()> stop);

class OwnedThreads {
 public:
  OwnedThreads() = default;
  OwnedThreads(const OwnedThreads&) = delete;
  OwnedThreads& operator=(const OwnedThreads&) = delete;
  ~OwnedThreads() { stop_all(); }

  void keep(OwnedThread thread);
  // Asks every kept thread to end, the last started first, then joins them in
  // the same order. A second call finds nothing left.
  void stop_all();
  [[nodiscard]] std::vector<std::string> names() const;

 private:
  mutable std::mutex mutex_;
  std::vector<OwnedThread> threads_;
};

}  // namespace velutrin::app
