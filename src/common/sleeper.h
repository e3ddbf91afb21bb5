// Waiting as the program does it. Background loops sleep and wait through a
// Sleeper, so tests can run them in virtual time, deterministically.
#pragma once

#include <memory>

#include "common/clock.h"

namespace velutrin {

// A wake-up a waiting thread can be given early. Auto-reset: a notify that
// arrives while nobody waits is kept for the next wait, then consumed.
class WakeSignal {
 public:
  virtual ~WakeSignal() = default;
  // Returns true when woken by notify(), false when the time ran out.
  virtual bool wait_for(Millis timeout) = 0;
  virtual void wait() = 0;
  virtual void notify() = 0;
};

class Sleeper {
 public:
  virtual ~Sleeper() = default;
  virtual void sleep_for(Millis duration) = 0;
  [[nodiscard]] virtual std::unique_ptr<WakeSignal> make_wake_signal() = 0;
};

// Real sleeping on the machine's steady clock.
class SystemSleeper final : public Sleeper {
 public:
  void sleep_for(Millis duration) override;
  [[nodiscard]] std::unique_ptr<WakeSignal> make_wake_signal() override;
};

}  // namespace velutrin
