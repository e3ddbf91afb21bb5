// Asking the UI thread with a time limit: a question the asker gave up on
// never runs later against the asker's (by then gone) frame.
#include "platform/ui_answer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace velutrin::platform {
namespace {

using namespace std::chrono_literals;

// A UI thread that runs nothing until told to.
struct HeldQueue {
  std::function<void()> task;
  std::function<Status(std::function<void()>)> post() {
    return [this](std::function<void()> posted) {
      task = std::move(posted);
      return ok();
    };
  }
};

TEST(UiAnswer, AQuestionGivenUpOnNeverRunsLater) {
  HeldQueue queue;
  std::atomic<int> calls{0};
  {
    int on_the_askers_stack = 5;
    const auto answer = answer_from_ui<Result<int>>(queue.post(), [&] {
      ++calls;
      return Result<int>(on_the_askers_stack);
    }, 10ms);
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error(), "the UI thread did not answer");
  }
  ASSERT_TRUE(queue.task);
  queue.task();  // the UI thread comes round to it after the asker returned
  EXPECT_EQ(calls, 0);
}

TEST(UiAnswer, AStartedQuestionIsAwaitedPastTheLimitAndAnswered) {
  std::thread ui;
  std::atomic<bool> entered{false};
  // The UI thread is already inside the work when the asker starts to wait.
  const auto post = [&ui, &entered](std::function<void()> task) {
    ui = std::thread(std::move(task));
    while (!entered) std::this_thread::yield();
    return ok();
  };
  int on_the_askers_stack = 7;
  const auto answer = answer_from_ui<Result<int>>(post, [&]() -> Result<int> {
    entered = true;
    std::this_thread::sleep_for(100ms);  // still running when the limit passes
    return on_the_askers_stack * 6;
  }, 10ms);
  ui.join();
  EXPECT_EQ(answer.value_or(0), 42);
}

// The host lets a queued task go without running it (its loop ended, or
// never ran): the asker hears so at that moment, not at its time limit.
// Only the drop can answer well within this limit.
TEST(UiAnswer, ATaskTheHostDropsAnswersItsAskerAtOnce) {
  std::thread ending_loop;
  const auto post = [&ending_loop](std::function<void()> task) {
    ending_loop = std::thread([queued = std::move(task)]() mutable {
      std::this_thread::sleep_for(20ms);  // the asker is waiting by now, or soon
      queued = nullptr;                   // the loop ended: the queue is cleared
    });
    return ok();
  };
  std::atomic<int> calls{0};
  const auto answer = answer_from_ui<Result<int>>(post, [&] {
    ++calls;
    return Result<int>(1);
  }, std::chrono::seconds(30));
  ending_loop.join();
  ASSERT_FALSE(answer.has_value());
  EXPECT_EQ(answer.error(), ui_task_dropped_text);
  EXPECT_EQ(calls, 0);

  // One copy going while another is still queued keeps the asker waiting
  // for the one that runs.
  std::thread ui;
  const auto copied_post = [&ui](std::function<void()> task) {
    ui = std::thread([kept = task] {
      std::this_thread::sleep_for(20ms);
      kept();
    });
    return ok();  // the other copy, `task`, goes here
  };
  const auto ran = answer_from_ui<Result<int>>(copied_post, [] { return Result<int>(5); }, std::chrono::seconds(30));
  ui.join();
  EXPECT_EQ(ran.value_or(0), 5);
}

TEST(UiAnswer, RefusedPostsAndThrowingWorkAreErrors) {
  const auto refused = answer_from_ui<Status>([](std::function<void()>) -> Status { return fail("not running"); },
                                              [] { return ok(); }, 10ms);
  EXPECT_EQ(refused.error(), "not running");
  const auto inline_post = [](std::function<void()> task) {
    task();
    return ok();
  };
  const auto thrown = answer_from_ui<Status>(inline_post, []() -> Status { throw 1; }, 10ms);
  EXPECT_EQ(thrown.error(), "the UI thread failed");
}

}  // namespace
}  // namespace velutrin::platform
