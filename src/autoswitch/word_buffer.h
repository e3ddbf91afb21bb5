// The word being typed: its last 32 characters in place, so that adding a
// letter on the keyboard-hook thread never allocates.
#pragma once

#include <array>
#include <cstddef>
#include <string>

namespace velutrin::autoswitch {

class WordBuffer {
 public:
  static constexpr std::size_t kLimit = 32;

  // Keeps only the last 32 characters.
  void append(char32_t c) {
    if (size_ == kLimit) {
      for (std::size_t i = 1; i < kLimit; ++i) chars_[i - 1] = chars_[i];
      --size_;
    }
    chars_[size_++] = c;
  }
  void pop_back() {
    if (size_ > 0) --size_;
  }
  void clear() { size_ = 0; }
  [[nodiscard]] bool empty() const { return size_ == 0; }
  [[nodiscard]] std::size_t size() const { return size_; }
  [[nodiscard]] std::u32string text() const { return {chars_.data(), size_}; }
  // The word, leaving the buffer empty.
  [[nodiscard]] std::u32string take() {
    std::u32string word = text();
    size_ = 0;
    return word;
  }

 private:
  std::array<char32_t, kLimit> chars_{};
  std::size_t size_{0};
};

}  // namespace velutrin::autoswitch
