// A host's loop that never runs because a quit was decided during set-up,
// while another thread has a question queued for the UI thread: what the
// asker hears, and whether the question ran. Shared by the tests of every
// real host.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "common/result.h"
#include "common/spawner.h"
#include "platform/host.h"
#include "platform/ui_answer.h"

namespace velutrin::testing {

struct QueuedQuestionOutcome {
  Result<int> loop_code = 0;  // what the host's run returned
  Result<int> answer = 0;     // what the asker heard
  bool ran{false};            // whether the question ran
};

// Runs `host` with a set-up that starts an asker, waits until its question
// is queued and then quits on the UI thread, so the loop never runs.
inline QueuedQuestionOutcome ask_then_quit_before_the_loop(platform::Host& host, Spawner& spawner) {
  QueuedQuestionOutcome outcome;
  std::mutex mutex;
  std::condition_variable posted_changed;
  bool posted = false;
  std::atomic<bool> ran{false};
  Thread asker;
  outcome.loop_code = host.run([&]() -> Status {
    auto started = spawner.spawn({"test-asker", 0}, [&] {
      const auto post = [&](std::function<void()> task) {
        auto queued = host.run_on_ui(std::move(task));
        {
          const std::lock_guard lock(mutex);
          posted = true;
        }
        posted_changed.notify_all();
        return queued;
      };
      // Only the host's own answer ends the wait well within this limit.
      outcome.answer = platform::answer_from_ui<Result<int>>(post, [&]() -> Result<int> {
        ran = true;
        return 1;
      }, std::chrono::seconds(30));
    });
    if (!started) return fail(started.error());
    asker = std::move(*started);
    std::unique_lock lock(mutex);
    posted_changed.wait(lock, [&] { return posted; });
    host.exit(0);  // on the UI thread, in set-up: the loop will not run
    return ok();
  });
  asker.join();
  outcome.ran = ran;
  return outcome;
}

}  // namespace velutrin::testing
