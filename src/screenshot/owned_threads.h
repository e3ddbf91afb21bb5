// Short-lived workers of the screenshot parts (the capture, a cancel, the
// editor's re-sync, opening a held-back window). Each is owned: finished
// ones are joined when the next one starts, the rest when the owner goes.
#pragma once

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>

#include "common/spawner.h"

namespace velutrin::screenshot {

class OwnedThreads {
 public:
  explicit OwnedThreads(Spawner& spawner) : spawner_(spawner) {}
  ~OwnedThreads() { join_all(); }
  OwnedThreads(const OwnedThreads&) = delete;
  OwnedThreads& operator=(const OwnedThreads&) = delete;

  Status start(std::string name, std::function<void()> body) {
    reap();
    auto done = std::make_shared<std::atomic<bool>>(false);
    ThreadOptions options;
    options.name = std::move(name);
    options.on_failure = [done] { done->store(true); };
    auto started = spawner_.spawn(options, [done, work = std::move(body)] {
      work();
      done->store(true);
    });
    if (!started) return fail(started.error());
    const std::lock_guard lock(mutex_);
    running_.push_back({std::move(*started), std::move(done)});
    return ok();
  }

  void join_all() {
    std::list<Worker> all;
    {
      const std::lock_guard lock(mutex_);
      all.swap(running_);
    }
    for (auto& worker : all) worker.thread.join();
  }

 private:
  struct Worker {
    Thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  void reap() {
    std::list<Worker> finished;
    {
      const std::lock_guard lock(mutex_);
      for (auto it = running_.begin(); it != running_.end();) {
        if (it->done->load()) {
          finished.splice(finished.end(), running_, it++);
        } else {
          ++it;
        }
      }
    }
    for (auto& worker : finished) worker.thread.join();
  }

  Spawner& spawner_;
  std::mutex mutex_;
  std::list<Worker> running_;
};

}  // namespace velutrin::screenshot
