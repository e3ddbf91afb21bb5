// Recording usage-statistics events. The composition root builds one tracker
// and passes it to every part that records events. track_event() builds the
// event on the caller's thread (a fresh id, the time, version, build and
// account) and offers it to the worker's channel without waiting; before the
// worker has published its channel, and when the channel is full or closed,
// the event is dropped and the caller sees nothing. Safe from every thread,
// hook callbacks included.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include "common/clock.h"
#include "statistics/account_identity.h"
#include "statistics/analytics_channel.h"
#include "statistics/queued_event.h"

namespace velutrin::statistics {

class EventTracker {
 public:
  EventTracker(const Clock& clock, AccountIdentity& identity) : clock_(clock), identity_(identity) {}
  EventTracker(const EventTracker&) = delete;
  EventTracker& operator=(const EventTracker&) = delete;

  // Publishes the sending end, once for the tracker's life; false (and the
  // channel is not kept) when one was already published.
  bool publish_channel(std::shared_ptr<AnalyticsChannel> channel);
  [[nodiscard]] AnalyticsChannel* channel() const { return published_.load(std::memory_order_acquire); }

  // A new event stamped now; nothing when no random id could be drawn.
  [[nodiscard]] std::optional<QueuedEvent> new_queued_event(std::string_view name) const;
  // The same, in the form the recording thread captures and sends.
  [[nodiscard]] RecordedEvent record(std::string_view name) const;

  void track_event(std::string_view name) const;
  void track_event_with_update(std::string_view name, UpdateContext context) const;

  // Offers a flush request; false when there is no channel or it refused.
  bool send_flush_request(FlushRequest request) const;

  [[nodiscard]] AccountIdentity& identity() const { return identity_; }

 private:
  void offer(RecordedEvent&& event) const;

  const Clock& clock_;
  AccountIdentity& identity_;
  std::mutex publish_mutex_;  // only publishers take it
  std::shared_ptr<AnalyticsChannel> owned_;
  std::atomic<AnalyticsChannel*> published_{nullptr};
};

// The event record of a captured event, with a fresh random id; its e-mail is
// looked up in the identity the event was stamped from. Nothing when no random
// id could be drawn (the event is then dropped).
[[nodiscard]] std::optional<QueuedEvent> to_queued_event(const RecordedEvent& recorded, const AccountIdentity& identity);

// The build number of this program, 344 in the build settings' default.
[[nodiscard]] std::uint32_t program_build_number();

// A new random version-4 UUID in lower-case hyphenated form, from the
// operating system's cryptographic source; nothing when that source fails.
[[nodiscard]] std::optional<std::string> new_random_uuid_text();

}  // namespace velutrin::statistics
