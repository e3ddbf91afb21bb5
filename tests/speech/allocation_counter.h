// Counts the allocations this thread makes through any form of operator new
// while counting is on. A test program gets it, with the replaced operators,
// by linking velutrin_test_allocation_counter.
#pragma once

#include <cstddef>

namespace velutrin::speech::testing {

struct AllocationCounter {
  static void start();  // resets the count and starts counting
  static void pause();
  static void resume();
  static std::size_t stop();  // stops counting and returns the count
};

}  // namespace velutrin::speech::testing
