#include "statistics/event_tracker.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <span>

#include "common/build_settings.h"
#include "common/uuid.h"
#include "platform/secure_random.h"

namespace velutrin::statistics {
namespace {

// Random bytes are drawn from the operating system in blocks and handed out
// once each, so an event id costs no system call of its own. The block is the
// calling thread's own: no lock, nothing shared.
class RandomBlock {
 public:
  std::optional<std::array<std::byte, 16>> take16() {
    if (used_ + 16 > bytes_.size()) {
      if (!platform::fill_secure_random(bytes_)) return std::nullopt;
      used_ = 0;
    }
    std::array<std::byte, 16> out{};
    for (std::size_t i = 0; i < 16; ++i) {
      out[i] = bytes_[used_ + i];
      bytes_[used_ + i] = std::byte{0};  // never handed out twice
    }
    used_ += 16;
    return out;
  }

 private:
  std::array<std::byte, 4096> bytes_{};
  std::size_t used_{4096};
};

}  // namespace

std::uint32_t program_build_number() {
  static const std::uint32_t value = [] {
    std::uint32_t number = 0;
    for (const char digit : build::build_number) number = number * 10 + static_cast<std::uint32_t>(digit - '0');
    return number;
  }();
  return value;
}

std::optional<std::string> new_random_uuid_text() {
  thread_local RandomBlock block;
  const auto random = block.take16();
  if (!random) return std::nullopt;
  return format_uuid(uuid_v4_from_random(std::span<const std::byte, 16>(*random)));
}

bool EventTracker::publish_channel(std::shared_ptr<AnalyticsChannel> channel) {
  const std::lock_guard lock(publish_mutex_);
  if (owned_) return false;
  owned_ = std::move(channel);
  published_.store(owned_.get(), std::memory_order_release);
  return true;
}

// The recording thread takes only what must be taken at that moment: the
// time and the account. The random id is drawn when the worker takes the
// event in; an event that never gets there needs none.
RecordedEvent EventTracker::record(std::string_view name) const {
  RecordedEvent event;
  event.occurred_at = std::chrono::floor<std::chrono::seconds>(clock_.wall()).time_since_epoch().count();
  event.account = identity_.stamp();
  event.set_name(name);
  return event;
}

std::optional<QueuedEvent> to_queued_event(const RecordedEvent& recorded, const AccountIdentity& identity) {
  auto id = new_random_uuid_text();
  if (!id) return std::nullopt;
  QueuedEvent event;
  event.id = std::move(*id);
  event.name = std::string(recorded.name());
  event.occurred_at = recorded.occurred_at;
  event.version = std::string(build::version);
  event.build = program_build_number();
  if (recorded.account.id != 0) event.account_id = recorded.account.id;
  if (const auto email = identity.email_of(recorded.account)) event.account_email = std::string(*email);
  if (const auto* update = recorded.update()) event.update = *update;
  return event;
}

std::optional<QueuedEvent> EventTracker::new_queued_event(std::string_view name) const {
  return to_queued_event(record(name), identity_);
}

void EventTracker::offer(RecordedEvent&& event) const {
  if (AnalyticsChannel* channel = this->channel()) (void)channel->try_send(std::move(event));
}

void EventTracker::track_event(std::string_view name) const {
  if (channel() == nullptr) return;  // nothing is built before the worker exists
  offer(record(name));
}

void EventTracker::track_event_with_update(std::string_view name, UpdateContext context) const {
  if (channel() == nullptr) return;
  RecordedEvent event = record(name);
  event.set_update(std::move(context));
  offer(std::move(event));
}

bool EventTracker::send_flush_request(FlushRequest request) const {
  AnalyticsChannel* channel = this->channel();
  if (channel == nullptr) return false;
  return channel->try_send(AnalyticsMessage(std::move(request)));
}

}  // namespace velutrin::statistics
