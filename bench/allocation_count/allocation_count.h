// The program's global allocator, counted, so a benchmark can report how
// many allocations a step made. Linking this replaces operator new for the
// whole benchmark program.
#pragma once

#include <cstddef>

namespace velutrin::bench {

// Allocations made so far by any thread.
[[nodiscard]] std::size_t allocations_so_far();

}  // namespace velutrin::bench
