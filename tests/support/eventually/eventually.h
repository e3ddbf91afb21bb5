// Waits for something another thread or process brings about. The bound is
// only there so that a test that fails ends: a Wine process started on a
// machine whose every core is busy can take several seconds to run at all,
// so the bound is far beyond any wait a passing test makes.
#pragma once

#include <chrono>
#include <thread>

namespace velutrin::test_support {

template <class Predicate>
bool eventually(Predicate predicate, std::chrono::milliseconds bound = std::chrono::seconds(30)) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (std::chrono::steady_clock::now() < deadline) {
    if (predicate()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return predicate();
}

}  // namespace velutrin::test_support
