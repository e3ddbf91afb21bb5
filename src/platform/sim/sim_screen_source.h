// A simulated screen for the capture's tests: displays anywhere on the
// virtual desktop (left of and above the primary one, at fractional
// scales), each with the pixels a grab returns, and scripted failures.
#pragma once

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/screen_source.h"

namespace velutrin::platform::sim {

class SimScreenSource final : public ScreenSource {
 public:
  struct Screen {
    ScreenDisplay display;
    RgbaImage image;  // physical pixels; may be made short to test the check
  };

  // A display whose every physical pixel has the colour.
  static Screen filled(ScreenDisplay display, std::uint8_t red, std::uint8_t green, std::uint8_t blue);

  void set_screens(std::vector<Screen> screens);
  // The next listing / every grab fails with the text while set.
  void fail_displays(std::optional<std::string> text);
  void fail_grabs(std::optional<std::string> text);
  [[nodiscard]] int flushes() const { return flushes_.load(); }
  [[nodiscard]] int grabs() const { return grabs_.load(); }

  Result<std::vector<ScreenDisplay>> displays() override;
  Result<RgbaImage> grab(const ScreenDisplay& display) override;
  void flush() override { flushes_.fetch_add(1); }

 private:
  mutable std::mutex mutex_;
  std::vector<Screen> screens_;
  std::optional<std::string> displays_error_;
  std::optional<std::string> grab_error_;
  std::atomic<int> flushes_{0};
  std::atomic<int> grabs_{0};
};

}  // namespace velutrin::platform::sim
