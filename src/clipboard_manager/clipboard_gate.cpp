#include "clipboard_manager/clipboard_gate.h"

#include <limits>

namespace velutrin::clipboard_manager {

std::uint64_t ClipboardGate::now_ms() const {
  const auto now = clock_.monotonic().count();
  return now < 0 ? 0 : static_cast<std::uint64_t>(now);
}

void ClipboardGate::suppress_capture(Millis margin) {
  const std::uint64_t now = now_ms();
  const auto add = margin.count() < 0 ? 0 : static_cast<std::uint64_t>(margin.count());
  const std::uint64_t wanted = add > std::numeric_limits<std::uint64_t>::max() - now
                                   ? std::numeric_limits<std::uint64_t>::max()
                                   : now + add;
  std::uint64_t current = suppressed_until_.load();
  while (current < wanted && !suppressed_until_.compare_exchange_weak(current, wanted)) {
  }
}

bool ClipboardGate::capture_suppressed() const {
  // 0 is "never raised", not a deadline at the clock's first millisecond.
  const std::uint64_t until = suppressed_until_.load();
  return until != 0 && now_ms() <= until;
}

}  // namespace velutrin::clipboard_manager
