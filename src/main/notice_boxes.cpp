#include "main/notice_boxes.h"

#include "common/log.h"

namespace velutrin::app {

NoticeBoxes::NoticeBoxes(Sleeper& sleeper, Spawner& spawner, ShowBox show)
    : spawner_(spawner), show_(std::move(show)), worker_(sleeper, "velutrin-notice") {}

void NoticeBoxes::show(std::string text, platform::MessageBoxKind kind) {
  {
    const std::lock_guard lock(mutex_);
    if (stopped_ || queued_.contains(text)) return;
    // The thread starts with the first box: most runs never show one.
    if (!started_) {
      if (auto started = worker_.start(spawner_); !started) {
        log_line("failed to start the notice thread: " + started.error());
        return;
      }
      started_ = true;
    }
    queued_.insert(text);
  }
  worker_.post([this, text = std::move(text), kind] {
    {
      const std::lock_guard lock(mutex_);
      if (stopped_) return;  // quitting: the boxes still waiting are dropped
    }
    show_(text, kind);
    const std::lock_guard lock(mutex_);
    queued_.erase(text);
  });
}

void NoticeBoxes::stop() {
  {
    const std::lock_guard lock(mutex_);
    stopped_ = true;
  }
  worker_.stop();
}

}  // namespace velutrin::app
