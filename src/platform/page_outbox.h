// The frames on their way to one window's page. A page can only take frames
// once its script listens, and a port that cannot keep early frames for it
// (the Windows web view's own) would lose them; so frames wait here until the
// host says the page has loaded, then go out after the hello in the order
// sent. A new load drops what the old page had not received: its replies
// would answer calls the new page never made. Used on the UI thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/page_protocol.h"

namespace velutrin::platform {

class PageOutbox {
 public:
  // A page starts loading; returns its generation.
  std::uint64_t begin_load() {
    ++generation_;
    open_ = false;
    held_.clear();
    return generation_;
  }

  [[nodiscard]] std::uint64_t generation() const { return generation_; }
  [[nodiscard]] bool is_open() const { return open_; }

  // The page of `generation` has loaded: the frames to send now, the hello
  // first. Empty when that load was already replaced or opened.
  [[nodiscard]] std::vector<std::string> open(std::uint64_t generation, std::string_view label) {
    if (generation != generation_ || open_) return {};
    open_ = true;
    std::vector<std::string> frames;
    frames.reserve(held_.size() + 1);
    frames.push_back(page_protocol::hello_frame(label));
    for (auto& frame : held_) frames.push_back(std::move(frame));
    held_.clear();
    return frames;
  }

  // A frame for whatever page the window has (events): sent now when the
  // page listens, else held for it.
  [[nodiscard]] std::optional<std::string> to_current(std::string frame) {
    if (open_) return frame;
    held_.push_back(std::move(frame));
    return std::nullopt;
  }

  // A frame for one page load (replies, channel messages): dropped when that
  // load is gone.
  [[nodiscard]] std::optional<std::string> to_load(std::uint64_t generation, std::string frame) {
    if (generation != generation_) return std::nullopt;
    return to_current(std::move(frame));
  }

 private:
  std::uint64_t generation_{0};
  bool open_{false};
  std::vector<std::string> held_;
};

}  // namespace velutrin::platform
