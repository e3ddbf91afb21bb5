#include "allocation_counter.h"

#include <cstdlib>
#include <new>

namespace {
thread_local bool counting = false;
thread_local std::size_t allocations = 0;
}  // namespace

// The replacements pair malloc with free themselves; GCC cannot see that
// through the replaced operators and warns.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  if (counting) ++allocations;
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
#pragma GCC diagnostic pop

namespace velutrin::speech::testing {

void AllocationCounter::start() {
  allocations = 0;
  counting = true;
}

void AllocationCounter::pause() { counting = false; }

void AllocationCounter::resume() { counting = true; }

std::size_t AllocationCounter::stop() {
  counting = false;
  return allocations;
}

}  // namespace velutrin::speech::testing
