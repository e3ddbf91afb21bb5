// What the AI and account code tells usage statistics: named events and the
// signed-in account. The composition root binds it to the statistics event
// tracker; tests record the calls in order.
#pragma once

#include <cstdint>
#include <string_view>

#include "statistics/event_tracker.h"

namespace velutrin::api {

class UsageRecorder {
 public:
  virtual ~UsageRecorder() = default;
  virtual void track_event(std::string_view name) = 0;
  virtual void set_account(std::uint64_t user_id, std::string_view email) = 0;
};

// Forwards to the statistics tracker and its account identity.
class TrackerUsageRecorder final : public UsageRecorder {
 public:
  explicit TrackerUsageRecorder(const statistics::EventTracker& tracker) : tracker_(tracker) {}
  void track_event(std::string_view name) override { tracker_.track_event(name); }
  void set_account(std::uint64_t user_id, std::string_view email) override {
    tracker_.identity().set_account(user_id, email);
  }

 private:
  const statistics::EventTracker& tracker_;
};

}  // namespace velutrin::api
