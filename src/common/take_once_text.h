// A text left by one part of the program for another that takes it (reads
// and empties it) in one step; a newer text replaces one not yet taken.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace velutrin {

class TakeOnceText {
 public:
  void put(std::string text) {
    const std::lock_guard lock(mutex_);
    text_ = std::move(text);
  }
  [[nodiscard]] std::optional<std::string> take() {
    const std::lock_guard lock(mutex_);
    return std::exchange(text_, std::nullopt);
  }

 private:
  std::mutex mutex_;
  std::optional<std::string> text_;
};

}  // namespace velutrin
