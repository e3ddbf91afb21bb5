// The GTK image owner (gtk_image_owner.cpp) started from a test: a program
// of its own holding a noisy picture on the clipboard, and what it was
// asked for since.
#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <unistd.h>

#include "child_process.h"
#include "noisy_picture.h"
#include "platform/clipboard.h"

namespace velutrin::test_support {

class GtkImageOwner {
 public:
  // Starts the owner of a `width` × `height` picture and waits until it
  // holds the clipboard (making the picture takes a moment on a busy
  // machine; the wait ends at the owner's own report, or after a minute).
  static std::optional<GtkImageOwner> start(std::uint32_t width, std::uint32_t height) {
    static int started = 0;
    const std::filesystem::path report = std::filesystem::temp_directory_path() /
                                         ("velutrin-gtk-owner-" + std::to_string(::getpid()) + "-" +
                                          std::to_string(++started) + ".txt");
    std::filesystem::remove(report);
    auto child = ChildProcess::start(GTK_IMAGE_OWNER_PROGRAM,
                                     {std::to_string(width), std::to_string(height), report.string()},
                                     {{"GDK_BACKEND", "x11"}, {"NO_AT_BRIDGE", "1"}});
    if (!child) return std::nullopt;
    GtkImageOwner owner(std::move(*child), report, width, height);
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (owner.lines().empty() || owner.lines().front() != "owning") {
      if (owner.child_.ended() || std::chrono::steady_clock::now() > until) return std::nullopt;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return owner;
  }
  GtkImageOwner(GtkImageOwner&& other) noexcept
      : child_(std::move(other.child_)),
        report_(std::exchange(other.report_, {})),
        width_(other.width_),
        height_(other.height_) {}
  GtkImageOwner& operator=(GtkImageOwner&&) = delete;
  ~GtkImageOwner() {
    if (!report_.empty()) std::filesystem::remove(report_);
  }

  // How many requests for `target` the owner was sent.
  [[nodiscard]] int requests_for(const std::string& target) const {
    int count = 0;
    for (const auto& line : lines()) count += line == target ? 1 : 0;
    return count;
  }
  // Every target asked for, in order ("owning" first).
  [[nodiscard]] std::vector<std::string> lines() const {
    std::vector<std::string> read;
    std::ifstream in(report_);
    for (std::string line; std::getline(in, line);) read.push_back(line);
    return read;
  }
  // The picture it holds, as the clipboard's readers decode it.
  [[nodiscard]] platform::RgbaImage picture() const {
    const auto rgb = noisy_picture_rgb(width_, height_);
    platform::RgbaImage image{width_, height_, {}};
    image.pixels.reserve(rgb.size() / 3 * 4);
    for (std::size_t i = 0; i < rgb.size(); i += 3) {
      image.pixels.insert(image.pixels.end(), {rgb[i], rgb[i + 1], rgb[i + 2], 255});
    }
    return image;
  }
  [[nodiscard]] long id() const { return child_.id(); }

 private:
  GtkImageOwner(ChildProcess child, std::filesystem::path report, std::uint32_t width, std::uint32_t height)
      : child_(std::move(child)), report_(std::move(report)), width_(width), height_(height) {}

  ChildProcess child_;
  std::filesystem::path report_;
  std::uint32_t width_;
  std::uint32_t height_;
};

}  // namespace velutrin::test_support
