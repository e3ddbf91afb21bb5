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
#include "statistics/account_identity.h"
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
// that moment, in a form that is cheap to make and to move (no text
// formatting, no reference count, no allocation for the usual short name).
// The account's e-mail travels as the generation of the identity's e-mail
// record. The worker turns it into a QueuedEvent.
struct RecordedEvent {
  static constexpr std::size_t kInlineName = 39;  // every fixed event name fits
  // What few events have: kept out of line so the common event stays small.
  struct Extras {
    std::string long_name;  // when the name does not fit inline
    std::optional<UpdateContext> update;
  };

  std::int64_t occurred_at{0};  // UTC seconds, taken on the recording thread
  AccountStamp account;
  std::array<char, kInlineName> inline_name{};
  std::uint8_t inline_name_size{0};
  std::unique_ptr<Extras> extras;

  void set_name(std::string_view name);
  void set_update(UpdateContext update);
  [[nodiscard]] std::string_view name() const;
  [[nodiscard]] const std::optional<UpdateContext>* update() const { return extras ? &extras->update : nullptr; }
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
  // One cell per message, starting on its own cache line, so a sender filling
  // one cell and the receiver emptying the one before it touch different lines.
  struct alignas(64) Cell {
    std::atomic<std::size_t> sequence{0};
    std::optional<AnalyticsMessage> message;
  };
  static_assert(sizeof(Cell) <= 128, "a message should take at most two cache lines");
  // Read by everyone, written once (close).
  std::vector<Cell> cells_;
  std::size_t mask_;
  std::atomic<bool> closed_{false};
  // The senders' ticket counter and the receiver's position each on a line of
  // their own: a send never writes a line the receiver writes, and back.
  alignas(64) std::atomic<std::size_t> send_position_{0};
  alignas(64) std::size_t receive_position_{0};  // the receiver's alone
};

}  // namespace velutrin::statistics
