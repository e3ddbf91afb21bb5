// What every part of the program that touches the clipboard shares: the one
// operation lock, held while a component reads or writes the clipboard so
// the history's capture, the AI corrections and the pastes never interleave;
// and the capture-suppression deadline, raised before the program writes the
// clipboard itself so the history does not record the program's own writes.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "common/clock.h"

namespace velutrin::clipboard_manager {

// The margins by which each writer raises the deadline.
namespace suppression_margin {
inline constexpr Millis select_entry{700};
inline constexpr Millis paste_text{900};
inline constexpr Millis correction{1200};
inline constexpr Millis restore_after_correction{700};
inline constexpr Millis capture_selection{1800};
inline constexpr Millis page_paste{700};
inline constexpr Millis page_copy{700};
}  // namespace suppression_margin

class ClipboardGate {
 public:
  explicit ClipboardGate(const Clock& clock) : clock_(clock) {}
  ClipboardGate(const ClipboardGate&) = delete;
  ClipboardGate& operator=(const ClipboardGate&) = delete;

  // Not re-entrant: a holder that asks again deadlocks, as with any mutex.
  [[nodiscard]] std::unique_lock<std::mutex> lock_operation() { return std::unique_lock(operation_); }

  // Raises the deadline to now + margin unless it is already later; a
  // concurrent raise is never undone.
  void suppress_capture(Millis margin);
  // The history records a change only once the clock is past the deadline.
  [[nodiscard]] bool capture_suppressed() const;
  [[nodiscard]] std::uint64_t suppressed_until_ms() const { return suppressed_until_.load(); }
  [[nodiscard]] std::uint64_t now_ms() const;

 private:
  const Clock& clock_;
  std::mutex operation_;
  std::atomic<std::uint64_t> suppressed_until_{0};
};

}  // namespace velutrin::clipboard_manager
