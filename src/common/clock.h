// Time as the program sees it. Production code reads time only through a
// Clock, so tests can run timed behaviour in virtual time.
#pragma once

#include <chrono>

namespace velutrin {

using Millis = std::chrono::milliseconds;
using WallTime = std::chrono::system_clock::time_point;

class Clock {
 public:
  virtual ~Clock() = default;
  // Monotonic time since an arbitrary, fixed start: intervals and deadlines.
  [[nodiscard]] virtual Millis monotonic() const = 0;
  // Calendar time: stamps written to files and sent to peers.
  [[nodiscard]] virtual WallTime wall() const = 0;
};

// The machine's clocks.
class SystemClock final : public Clock {
 public:
  [[nodiscard]] Millis monotonic() const override;
  [[nodiscard]] WallTime wall() const override;
};

}  // namespace velutrin
