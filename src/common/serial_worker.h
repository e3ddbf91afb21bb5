// One owned thread that runs posted jobs one at a time, in the order they
// were posted. Posting only appends under a short lock; the thread waits
// through a Sleeper's wake signal, so tests run it in virtual time.
// Destroying the worker ends it after the job in hand and joins it.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "common/result.h"
#include "common/sleeper.h"
#include "common/spawner.h"

namespace velutrin {

class SerialWorker {
 public:
  using Job = std::function<void()>;

  SerialWorker(Sleeper& sleeper, std::string name);
  ~SerialWorker();
  SerialWorker(const SerialWorker&) = delete;
  SerialWorker& operator=(const SerialWorker&) = delete;

  [[nodiscard]] Status start(Spawner& spawner);
  void post(Job job);
  // Ends the thread after the job in hand and joins it; later posts wait forever.
  void stop();

 private:
  void run();

  std::string name_;
  std::unique_ptr<WakeSignal> wake_;
  std::mutex mutex_;
  std::deque<Job> pending_;
  bool stopping_{false};
  Thread thread_;
};

}  // namespace velutrin
