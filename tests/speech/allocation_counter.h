// Counts the allocations this thread makes through operator new while
// counting is on. The replacement operators live in allocation_counter.cpp,
// which a test executable links once.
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
