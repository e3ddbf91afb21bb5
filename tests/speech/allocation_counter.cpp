/*
 * Keeps a switch and a count per thread, so what other threads allocate stays out of the figure;
 * note_allocation adds one while the switch is on.
 */
#include "allocation_counter.h"

#include "allocation_count/counted_operators.h"

namespace {
thread_local bool counting = false;
thread_local std::size_t allocations = 0;
}  // namespace

namespace velutrin::allocation_count {

void note_allocation() noexcept {
  if (counting) ++allocations;
}

}  // namespace velutrin::allocation_count

namespace velutrin::speech::testing {

void AllocationCounter::start() {
  allocations = 0;
  counting = true;
}

void AllocationCounter::pause() { counting = false; }

// Unlike start, this keeps the count reached before the pause.
void AllocationCounter::resume() { counting = true; }

std::size_t AllocationCounter::stop() {
  counting = false;
  return allocations;
}

}  // namespace velutrin::speech::testing
