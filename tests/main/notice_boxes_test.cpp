#include "main/notice_boxes.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

#include "common/sleeper.h"
#include "platform/threads.h"

namespace velutrin::app {
namespace {

// Counts the threads started through it.
class CountingSpawner final : public Spawner {
 public:
  Result<Thread> spawn(const ThreadOptions& options, std::function<void()> body) override {
    ++started;
    return system->spawn(options, std::move(body));
  }
  int started{0};

 private:
  std::unique_ptr<Spawner> system = platform::make_system_spawner();
};

// Boxes stay open until the test closes them, as a user would.
class UserAtTheScreen {
 public:
  NoticeBoxes::ShowBox show_box() {
    return [this](const std::string& text, platform::MessageBoxKind) {
      std::unique_lock lock(mutex_);
      if (quit_) return;  // the host opens no box once the program quits
      shown_.push_back(text);
      changed_.notify_all();
      changed_.wait(lock, [this] { return quit_ || closed_ >= shown_.size(); });
    };
  }
  void wait_until_shown(std::size_t count) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return shown_.size() >= count; });
  }
  void close_one() {
    const std::lock_guard lock(mutex_);
    ++closed_;
    changed_.notify_all();
  }
  // What the host does at quit: the open box is closed, none opens after.
  void quit() {
    const std::lock_guard lock(mutex_);
    quit_ = true;
    changed_.notify_all();
  }
  std::vector<std::string> shown() {
    const std::lock_guard lock(mutex_);
    return shown_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> shown_;
  std::size_t closed_{0};
  bool quit_{false};
};

TEST(NoticeBoxes, OneBoxAtATimeInOrderAndARepeatedTextOnlyOnce) {
  SystemSleeper sleeper;
  CountingSpawner spawner;
  UserAtTheScreen user;
  NoticeBoxes notices(sleeper, spawner, user.show_box());
  EXPECT_EQ(spawner.started, 0);  // no thread until there is something to show

  notices.show("touchpad failed", platform::MessageBoxKind::error);
  user.wait_until_shown(1);
  notices.show("touchpad failed", platform::MessageBoxKind::error);  // still open: not again
  notices.show("no page windows", platform::MessageBoxKind::warning);
  notices.show("no page windows", platform::MessageBoxKind::warning);  // waiting: not again
  user.close_one();
  user.wait_until_shown(2);
  user.close_one();
  // Once closed, the same text may come again.
  notices.show("touchpad failed", platform::MessageBoxKind::error);
  user.wait_until_shown(3);
  user.close_one();
  notices.stop();
  EXPECT_EQ(user.shown(), (std::vector<std::string>{"touchpad failed", "no page windows", "touchpad failed"}));
  EXPECT_EQ(spawner.started, 1);
}

// At quit the open box is closed by the host; the ones still waiting are
// never shown, and nothing is shown after the stop.
TEST(NoticeBoxes, StopDropsWaitingBoxesAndJoinsOnceTheOpenOneIsClosed) {
  SystemSleeper sleeper;
  CountingSpawner spawner;
  UserAtTheScreen user;
  NoticeBoxes notices(sleeper, spawner, user.show_box());
  notices.show("first", platform::MessageBoxKind::info);
  user.wait_until_shown(1);
  notices.show("second", platform::MessageBoxKind::info);
  std::thread quitting([&] { notices.stop(); });
  user.quit();
  quitting.join();
  notices.show("after quit", platform::MessageBoxKind::info);
  EXPECT_EQ(user.shown(), std::vector<std::string>{"first"});
}

}  // namespace
}  // namespace velutrin::app
