// A chord another program held when the program registered it stays dead
// after that program quits, unless someone asks again: this thread asks the
// hotkey thread at a modest pace to try the held chords once more (a post it
// drops at once while none is held), so that what the tray and Health say
// stays true.
#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include "common/clock.h"
#include "common/result.h"
#include "common/sleeper.h"
#include "common/spawner.h"

namespace velutrin::app {

// Often enough that a freed chord works within a short while, rarely enough
// that trying costs nothing worth naming.
inline constexpr Millis kTakenChordRetryEvery{20'000};

class TakenChordRetry {
 public:
  // `retry` runs on this class's own thread, once per `every`.
  TakenChordRetry(Sleeper& sleeper, std::function<void()> retry, Millis every = kTakenChordRetryEvery);
  ~TakenChordRetry();
  TakenChordRetry(const TakenChordRetry&) = delete;
  TakenChordRetry& operator=(const TakenChordRetry&) = delete;

  [[nodiscard]] Status start(Spawner& spawner);

 private:
  void run();

  std::unique_ptr<WakeSignal> wake_;
  std::function<void()> retry_;
  Millis every_;
  std::atomic<bool> stopping_{false};
  Thread thread_;
};

}  // namespace velutrin::app
