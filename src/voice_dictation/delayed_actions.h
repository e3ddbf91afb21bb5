// Short timed follow-ups (show the indicator's steady state after 500 ms,
// open the voice prompt after start-up) on one owned thread instead of a
// thread each. Time comes from the Clock and waiting from the Sleeper, so
// tests run them in virtual time.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include "common/clock.h"
#include "common/result.h"
#include "common/sleeper.h"
#include "common/spawner.h"

namespace velutrin::voice_dictation {

class DelayedActions {
 public:
  DelayedActions(const Clock& clock, Sleeper& sleeper);
  ~DelayedActions();
  DelayedActions(const DelayedActions&) = delete;
  DelayedActions& operator=(const DelayedActions&) = delete;

  [[nodiscard]] Status start(Spawner& spawner);
  void run_after(Millis delay, std::function<void()> action);
  // Ends the thread (actions not yet due are dropped) and joins it.
  void stop();

 private:
  void run();

  const Clock& clock_;
  std::unique_ptr<WakeSignal> wake_;
  std::mutex mutex_;
  std::multimap<Millis, std::function<void()>> due_;
  bool stopping_{false};
  Thread thread_;
};

}  // namespace velutrin::voice_dictation
