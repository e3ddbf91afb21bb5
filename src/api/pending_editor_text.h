// The text the Alt+Y hand-off leaves for the AI editor window until the
// window takes it; a newer hand-off replaces a text not yet taken.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace velutrin::api {

class PendingEditorText {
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

}  // namespace velutrin::api
