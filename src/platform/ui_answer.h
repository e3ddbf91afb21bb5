// Asking the UI thread for an answer from another thread, with a time limit.
// The question usually refers to the asker's own frame (a lambda capturing by
// reference), so a task the asker stopped waiting for must never run later:
// when the time runs out while the task is still queued, it is cancelled and
// finds that out when it comes up; when it has already started, the asker
// waits for it to end, since it may be reading the asker's frame right now.
// A task the host lets go without running it (its loop has ended, or never
// ran) answers its asker at that moment: nobody waits out the time limit for
// a loop that is gone.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>

#include "common/result.h"
#include "platform/host.h"

namespace velutrin::platform {

// What the asker gets when the host let its task go without running it.
inline constexpr std::string_view ui_task_dropped_text = "the event loop ended before the UI thread answered";
// What the asker gets when the task did not start within its time limit.
inline constexpr std::string_view ui_no_answer_text = "the UI thread did not answer";

// Posts a task that calls `work` through `post` and waits for its answer.
// T is a Result or Status; a task that did not start within `timeout` gives
// ui_no_answer_text, one the host let go unrun ui_task_dropped_text, and one that throws "the UI thread failed".
template <class T>
T answer_from_ui(const std::function<Status(std::function<void()>)>& post, std::function<T()> work,
                 std::chrono::milliseconds timeout) {
  struct Shared {
    std::mutex mutex;
    std::condition_variable answered;
    bool started = false;
    bool abandoned = false;
    bool dropped = false;
    std::optional<T> answer;
  };
  // Goes with the last copy of the task: when that had not started, the
  // host dropped it, and the asker hears so now.
  struct DropNotice {
    std::shared_ptr<Shared> shared;
    explicit DropNotice(std::shared_ptr<Shared> of) : shared(std::move(of)) {}
    DropNotice(const DropNotice&) = delete;
    DropNotice& operator=(const DropNotice&) = delete;
    ~DropNotice() {
      const std::lock_guard lock(shared->mutex);
      if (shared->started) return;
      shared->dropped = true;
      shared->answered.notify_all();
    }
  };
  auto shared = std::make_shared<Shared>();
  auto posted = post([shared, notice = std::make_shared<const DropNotice>(shared), work = std::move(work)] {
    (void)notice;  // held only for its end
    {
      const std::lock_guard lock(shared->mutex);
      if (shared->abandoned) return;  // the asker and its frame are gone
      shared->started = true;
    }
    std::optional<T> answer;
    try {
      answer.emplace(work());
    } catch (...) {
      answer.emplace(fail("the UI thread failed"));
    }
    const std::lock_guard lock(shared->mutex);
    shared->answer = std::move(answer);
    shared->answered.notify_all();
  });
  if (!posted) return T(fail(posted.error()));
  std::unique_lock lock(shared->mutex);
  const auto has_answer = [&shared] { return shared->answer.has_value(); };
  const auto answered_or_dropped = [&shared] { return shared->answer.has_value() || shared->dropped; };
  if (!shared->answered.wait_for(lock, timeout, answered_or_dropped)) {
    if (!shared->started) {
      shared->abandoned = true;
      return T(fail(std::string(ui_no_answer_text)));
    }
    shared->answered.wait(lock, has_answer);
  }
  if (!shared->answer) return T(fail(std::string(ui_task_dropped_text)));
  return std::move(*shared->answer);
}

inline constexpr std::chrono::seconds ui_answer_timeout{10};

// The same through a host: inline when already on its UI thread.
template <class T>
T answer_on_ui(Host& host, std::function<T()> work, std::chrono::milliseconds timeout = ui_answer_timeout) {
  if (host.is_ui_thread()) return work();
  return answer_from_ui<T>([&host](std::function<void()> task) { return host.run_on_ui(std::move(task)); },
                           std::move(work), timeout);
}

}  // namespace velutrin::platform
