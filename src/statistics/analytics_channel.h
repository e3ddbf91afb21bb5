// The channel from every recording thread to the statistics worker: bounded
// (2,048 messages), many senders, one receiver. Sending never waits and takes
// no lock: a slot is claimed with one atomic step on a ring of sequenced
// cells, and a full ring (or a closed channel) refuses the message at once.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "common/sleeper.h"
#include "statistics/queued_event.h"

namespace velutrin::statistics {

inline constexpr std::size_t kAnalyticsChannelCapacity = 2048;

// The one-slot answer to a flush request. The requester waits on its own
// wake signal; the worker answers once.
class FlushReply {
 public:
  explicit FlushReply(std::unique_ptr<WakeSignal> signal) : signal_(std::move(signal)) {}
  void answer(bool saved) {
    state_.store(saved ? kSaved : kNotSaved, std::memory_order_release);
    signal_->notify();
  }
  // The answer, or false when none came within `timeout`.
  [[nodiscard]] bool wait_for(Millis timeout) {
    if (state_.load(std::memory_order_acquire) == kPending) signal_->wait_for(timeout);
    return state_.load(std::memory_order_acquire) == kSaved;
  }

 private:
  static constexpr int kPending = 0;
  static constexpr int kSaved = 1;
  static constexpr int kNotSaved = 2;
  std::atomic<int> state_{kPending};
  std::unique_ptr<WakeSignal> signal_;
};

struct FlushRequest {
  std::shared_ptr<FlushReply> reply;
};

// An event as the recording thread captures it: only what must be taken at
// that moment, in a form that is cheap to make (no text formatting, at most
// one allocation for a long name). The worker turns it into a QueuedEvent.
struct RecordedEvent {
  static constexpr std::size_t kInlineName = 47;
  std::array<std::uint8_t, 16> id{};  // random UUID v4 bytes
  std::int64_t occurred_at{0};
  std::uint64_t account_id{0};
  std::shared_ptr<const std::string> account_email;
  std::array<char, kInlineName> inline_name{};
  std::uint8_t inline_name_size{0};
  std::string long_name;  // used when the name does not fit inline
  std::optional<UpdateContext> update;

  void set_name(std::string_view name);
  [[nodiscard]] std::string_view name() const;
};

using AnalyticsMessage = std::variant<RecordedEvent, FlushRequest>;

class AnalyticsChannel {
 public:
  explicit AnalyticsChannel(std::size_t capacity = kAnalyticsChannelCapacity);
  AnalyticsChannel(const AnalyticsChannel&) = delete;
  AnalyticsChannel& operator=(const AnalyticsChannel&) = delete;

  // Offers a message without waiting; false when full or closed (the
  // message is then dropped).
  bool try_send(AnalyticsMessage&& message);
  // The receiver's side: the oldest waiting message, if any.
  [[nodiscard]] std::optional<AnalyticsMessage> try_receive();
  // The receiver is gone: later sends fail at once.
  void close() { closed_.store(true, std::memory_order_release); }
  [[nodiscard]] bool closed() const { return closed_.load(std::memory_order_acquire); }

 private:
  struct Cell {
    std::atomic<std::size_t> sequence{0};
    std::optional<AnalyticsMessage> message;
  };
  std::vector<Cell> cells_;
  std::size_t mask_;
  alignas(64) std::atomic<std::size_t> send_position_{0};
  alignas(64) std::size_t receive_position_{0};  // the receiver's alone
  std::atomic<bool> closed_{false};
};

}  // namespace velutrin::statistics
