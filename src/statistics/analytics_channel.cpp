/*
 * Packs what a recording thread captured into a small message and passes it through a bounded ring
 * to a single receiver. A sender claims a position by compare-exchange, fills the cell, then
 * publishes it through the cell's sequence. The receiver empties the cell and moves the sequence
 * one lap on, which frees it. The receiver's position is a plain integer, so try_receive must not
 * run on two threads at once.
 */
#include "statistics/analytics_channel.h"

#include <algorithm>
#include <bit>

namespace velutrin::statistics {

void RecordedEvent::set_name(std::string_view name) {
  if (name.size() <= kInlineName) {
    std::copy(name.begin(), name.end(), inline_name.begin());
    inline_name_size = static_cast<std::uint8_t>(name.size());
    // name() prefers a non-empty long_name, so one left from an earlier call would hide the new
    // short name.
    if (extras) extras->long_name.clear();
  } else {
    inline_name_size = 0;
    if (!extras) extras = std::make_unique<Extras>();
    extras->long_name = std::string(name);
  }
}

void RecordedEvent::set_update(UpdateContext update) {
  if (!extras) extras = std::make_unique<Extras>();
  extras->update = std::move(update);
}

std::string_view RecordedEvent::name() const {
  if (extras && !extras->long_name.empty()) return extras->long_name;
  return std::string_view(inline_name.data(), inline_name_size);
}

// Rounding up to a power of two lets mask_ replace a modulo: capacity 5 gives 8 cells and mask 7.
// With a single cell, "filled for ticket 0" and "free for ticket 1" would both read as sequence 1,
// hence the minimum of 2.
AnalyticsChannel::AnalyticsChannel(std::size_t capacity)
    : cells_(std::bit_ceil(std::max<std::size_t>(capacity, 2))), mask_(cells_.size() - 1) {
  for (std::size_t i = 0; i < cells_.size(); ++i) cells_[i].sequence.store(i, std::memory_order_relaxed);
}

// Each cell's sequence says whose turn it is: equal to a sender's ticket when
// free for that ticket, ticket + 1 once filled and ready for the receiver.
bool AnalyticsChannel::try_send(AnalyticsMessage&& message) {
  if (closed()) return false;
  std::size_t position = send_position_.load(std::memory_order_relaxed);
  for (;;) {
    Cell& cell = cells_[position & mask_];
    const std::size_t sequence = cell.sequence.load(std::memory_order_acquire);
    const auto difference = static_cast<std::ptrdiff_t>(sequence) - static_cast<std::ptrdiff_t>(position);
    if (difference == 0) {
      if (send_position_.compare_exchange_weak(position, position + 1, std::memory_order_relaxed)) {
        cell.message.emplace(std::move(message));
        // Must come after the message is in place: the receiver's acquire load of this value is
        // what makes the message visible to it.
        cell.sequence.store(position + 1, std::memory_order_release);
        return true;
      }
    } else if (difference < 0) {
      return false;  // full: the receiver has not freed this cell yet
    } else {
      position = send_position_.load(std::memory_order_relaxed);
    }
  }
}

std::optional<AnalyticsMessage> AnalyticsChannel::try_receive() {
  Cell& cell = cells_[receive_position_ & mask_];
  const std::size_t sequence = cell.sequence.load(std::memory_order_acquire);
  if (sequence != receive_position_ + 1) return std::nullopt;
  std::optional<AnalyticsMessage> message = std::move(cell.message);
  cell.message.reset();
  // With 8 cells, emptying position 3 stores 11, the ticket of the next sender to land on this
  // cell.
  cell.sequence.store(receive_position_ + cells_.size(), std::memory_order_release);
  ++receive_position_;
  return message;
}

}  // namespace velutrin::statistics
