// A value the settings apply step publishes and the hook callback reads on
// every key. Any thread may publish or take a shared copy; the thread that
// runs the callback keeps its own reference and takes the published one
// again only after a newer one was published, so a key costs one load of a
// counter, not a locked reference count on memory another thread wrote.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

namespace velutrin::keyboard_hook {

template <typename T>
class PublishedForHook {
 public:
  explicit PublishedForHook(T initial)
      : published_(std::make_shared<const T>(std::move(initial))), hook_copy_(published_.load()) {}

  // Any thread: the next key sees it.
  void publish(T value) {
    published_.store(std::make_shared<const T>(std::move(value)));
    // Raised after the store: the hook thread that sees the new count
    // finds this value or a newer one.
    version_.fetch_add(1);
  }
  // Any thread.
  [[nodiscard]] std::shared_ptr<const T> load() const { return published_.load(); }
  // The thread that runs the hook callback only.
  [[nodiscard]] const T& for_hook() {
    const std::uint64_t version = version_.load();
    if (version != hook_version_) {
      // A reference to the published value, not a copy of it: the key after
      // a settings change allocates nothing either.
      hook_copy_ = published_.load();
      hook_version_ = version;
    }
    return *hook_copy_;
  }

 private:
  std::atomic<std::shared_ptr<const T>> published_;
  std::atomic<std::uint64_t> version_{0};
  std::shared_ptr<const T> hook_copy_;
  std::uint64_t hook_version_{0};
};

}  // namespace velutrin::keyboard_hook
