#include "allocation_count/allocation_count.h"

#include <atomic>

#include "allocation_count/counted_operators.h"

namespace {

std::atomic<std::size_t> allocations{0};

}  // namespace

namespace velutrin::allocation_count {

void note_allocation() noexcept { allocations.fetch_add(1, std::memory_order_relaxed); }

}  // namespace velutrin::allocation_count

namespace velutrin::bench {

std::size_t allocations_so_far() { return allocations.load(std::memory_order_relaxed); }

}  // namespace velutrin::bench
