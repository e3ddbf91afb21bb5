// The fixture of the single-instance tests: each test claims a session of its
// own, and a first claim's inbox collects what later launches hand it.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/process.h"
#include "platform/single_instance.h"
#include "platform/threads.h"

namespace velutrin::single_instance_tests {

using namespace std::chrono_literals;

class Inbox {
 public:
  void put(std::string message) {
    {
      const std::lock_guard lock(mutex_);
      messages_.push_back(std::move(message));
    }
    changed_.notify_all();
  }
  std::vector<std::string> wait_for(std::size_t count) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, 5s, [&] { return messages_.size() >= count; });
    return messages_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> messages_;
};

inline platform::SingleInstanceOptions options(Spawner& spawner, Sleeper& sleeper) {
  platform::SingleInstanceOptions result;
  result.app_id = "com.velutrin.test-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
#ifndef _WIN32
  result.folder = (std::filesystem::temp_directory_path() / result.app_id).string();
#endif
  result.spawner = &spawner;
  result.sleeper = &sleeper;
  return result;
}

// A session's first launch: the instance claimed with the options of one
// test, and the messages handed to it.
class SingleInstance : public ::testing::Test {
 protected:
  Result<platform::InstanceClaim> claim_first() {
    return platform::claim_single_instance(settings_, "", [this](std::string m) {
      inbox_.put(std::move(m));
      return platform::LaunchAnswer::taken;
    });
  }

  const std::unique_ptr<Spawner> spawner_ = platform::make_system_spawner();
  SystemSleeper sleeper_;
  const platform::SingleInstanceOptions settings_ = options(*spawner_, sleeper_);
  Inbox inbox_;
};

}  // namespace velutrin::single_instance_tests
