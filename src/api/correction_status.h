// The correction status the pages read and receive: one record (code,
// revision, time) changed only by the Alt+N flow, with one usage event for
// each meaningful code, and the flag that lets one AI hotkey action run at
// a time.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "api/page_events.h"
#include "api/usage_recorder.h"
#include "common/clock.h"

namespace velutrin::api {

struct CorrectionStatus {
  std::string code{"idle"};
  std::uint64_t revision{0};
  std::int64_t updated_at_ms{0};  // UTC milliseconds since 1970
  friend bool operator==(const CorrectionStatus&, const CorrectionStatus&) = default;
};

// {"code":…,"revision":…,"updated_at_ms":…}
[[nodiscard]] std::string correction_status_json(const CorrectionStatus& status);

// The usage event of a status code, or "" for a code without one.
[[nodiscard]] std::string_view correction_status_event(std::string_view code);

// The status code of a failure text, by ordered substring rules: account,
// capture, target, refused correction, anything else.
[[nodiscard]] std::string_view classify_correction_failure(std::string_view error);

class CorrectionStatusBoard {
 public:
  CorrectionStatusBoard(const Clock& clock, UsageRecorder& usage) : clock_(clock), usage_(usage) {}
  CorrectionStatusBoard(const CorrectionStatusBoard&) = delete;
  CorrectionStatusBoard& operator=(const CorrectionStatusBoard&) = delete;

  // Records the usage event, then the code (revision + 1, now), then sends
  // "correction-status" when an emitter is set.
  void set(std::string_view code);
  [[nodiscard]] CorrectionStatus get() const;

  // The first call keeps its sink; later calls change nothing.
  void init_emitter(PageEventSink sink);

  // Claims the one AI hotkey action; false when one runs already.
  [[nodiscard]] bool try_begin_action();
  [[nodiscard]] bool action_running() const { return running_.load(std::memory_order_acquire); }
  // Ends an action: for Alt+N an unfinished code becomes "request_failed";
  // then the next press is accepted.
  void finish(bool is_alt_n) noexcept;

 private:
  const Clock& clock_;
  UsageRecorder& usage_;
  mutable std::mutex mutex_;
  CorrectionStatus status_;
  std::once_flag emitter_once_;
  PageEventSink emitter_;
  std::atomic<bool> emitter_set_{false};
  std::atomic<bool> running_{false};
};

}  // namespace velutrin::api
