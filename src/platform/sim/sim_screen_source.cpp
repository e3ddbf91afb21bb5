/*
 * Serves display listings and grabs from a scripted list of screens under one mutex. A set error
 * text takes precedence over the list and stays in force until it is replaced by nullopt. The grab
 * count is atomic and can be read without the lock.
 */
#include "platform/sim/sim_screen_source.h"

#include <cmath>

namespace velutrin::platform::sim {

SimScreenSource::Screen SimScreenSource::filled(ScreenDisplay display, std::uint8_t red, std::uint8_t green,
                                                std::uint8_t blue) {
  // The display's size is logical and the image's physical: a width of 1280 at scale 1.25 gives
  // 1600 pixels.
  const auto width = static_cast<std::uint32_t>(std::lround(display.width * display.scale_factor));
  const auto height = static_cast<std::uint32_t>(std::lround(display.height * display.scale_factor));
  RgbaImage image{width, height, {}};
  image.pixels.reserve(std::size_t{width} * height * 4);
  for (std::size_t i = 0; i < std::size_t{width} * height; ++i) {
    image.pixels.insert(image.pixels.end(), {red, green, blue, 255});
  }
  return Screen{display, std::move(image)};
}

void SimScreenSource::set_screens(std::vector<Screen> screens) {
  const std::lock_guard lock(mutex_);
  screens_ = std::move(screens);
}

void SimScreenSource::fail_displays(std::optional<std::string> text) {
  const std::lock_guard lock(mutex_);
  displays_error_ = std::move(text);
}

void SimScreenSource::fail_grabs(std::optional<std::string> text) {
  const std::lock_guard lock(mutex_);
  grab_error_ = std::move(text);
}

Result<std::vector<ScreenDisplay>> SimScreenSource::displays() {
  const std::lock_guard lock(mutex_);
  if (displays_error_) return fail(*displays_error_);
  std::vector<ScreenDisplay> all;
  for (const auto& screen : screens_) all.push_back(screen.display);
  return all;
}

Result<RgbaImage> SimScreenSource::grab(const ScreenDisplay& display) {
  // Counted before any check, so failed grabs are included.
  grabs_.fetch_add(1);
  const std::lock_guard lock(mutex_);
  if (grab_error_) return fail(*grab_error_);
  for (const auto& screen : screens_) {
    // The whole display description must equal a listed one; the first match wins.
    if (screen.display == display) return screen.image;
  }
  return fail("No such display");
}

}  // namespace velutrin::platform::sim
