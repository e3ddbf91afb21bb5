// The counter the allocation tests read sees every way the standard library
// allocates, so "no allocation" means none: the nothrow forms too, which
// std::stable_sort's buffer comes from.
#include "allocation_counter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace velutrin::speech::testing {
namespace {

// Each allocation is kept here for a moment, so the compiler cannot leave
// out a new and delete whose memory nothing reads.
void* volatile kept = nullptr;

template <typename T>
void keep_and_delete(T* memory) {
  kept = memory;
  delete memory;
}
template <typename T>
void keep_and_delete_array(T* memory) {
  kept = memory;
  delete[] memory;
}

struct Form {
  std::string name;
  std::function<void()> allocate_and_free;
};

TEST(AllocationCounter, CountsEveryFormOfNew) {
  std::vector<int> values(64);
  for (int i = 0; i < 64; ++i) values[static_cast<std::size_t>(i)] = (i * 37) % 64;
  const std::vector<Form> forms{
      {"new", [] { keep_and_delete(new int(1)); }},
      {"new[]", [] { keep_and_delete_array(new int[4]); }},
      {"nothrow new", [] { keep_and_delete(new (std::nothrow) int(1)); }},
      {"nothrow new[]", [] { keep_and_delete_array(new (std::nothrow) int[4]); }},
      {"a shared object", [] { kept = std::make_shared<int>(1).get(); }},
      {"std::stable_sort's buffer", [&values] { std::stable_sort(values.begin(), values.end()); }},
  };
  for (const Form& form : forms) {
    AllocationCounter::start();
    form.allocate_and_free();
    EXPECT_GE(AllocationCounter::stop(), 1U) << form.name;
  }
}

}  // namespace
}  // namespace velutrin::speech::testing
