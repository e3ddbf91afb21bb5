// Boxes that tell the user something and wait for OK. They wait on one
// thread of their own, one box at a time, so neither the tray nor quitting
// waits for the user. At quit the host closes the box that is open, and boxes
// still waiting are dropped; the thread is joined before the host goes.
#pragma once

#include <functional>
#include <mutex>
#include <set>
#include <string>

#include "common/serial_worker.h"
#include "common/sleeper.h"
#include "common/spawner.h"
#include "platform/host.h"

namespace velutrin::app {

class NoticeBoxes {
 public:
  // Shows one box and returns when the user (or the host at quit) closed it.
  using ShowBox = std::function<void(const std::string& text, platform::MessageBoxKind kind)>;

  NoticeBoxes(Sleeper& sleeper, Spawner& spawner, ShowBox show);
  NoticeBoxes(const NoticeBoxes&) = delete;
  NoticeBoxes& operator=(const NoticeBoxes&) = delete;
  ~NoticeBoxes() { stop(); }

  // Queues a box and returns at once. A text already waiting or open is not
  // queued again: a failure repeated while its box is up gives one box.
  void show(std::string text, platform::MessageBoxKind kind);
  // Drops the boxes still waiting and joins the thread once the open box is
  // closed. Later calls to show() do nothing.
  void stop();

 private:
  Spawner& spawner_;
  ShowBox show_;
  std::mutex mutex_;
  bool started_{false};
  bool stopped_{false};
  std::set<std::string> queued_;
  SerialWorker worker_;  // last: joined before the rest goes
};

}  // namespace velutrin::app
