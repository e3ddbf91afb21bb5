// What a user waits for around a screenshot: freezing a 4K desktop and
// encoding the overlay's background (goal: under 150 ms together), and
// reading the text of a full-HD screenshot.
#include <benchmark/benchmark.h>

#include "platform/ocr.h"
#include "platform/png_codec.h"
#include "platform/sim/sim_screen_source.h"
#include "screenshot/desktop_geometry.h"
#include "rendered_text/rendered_text.h"
#include "screenshot/region_capture.h"

namespace velutrin::screenshot {
namespace {

// A desktop that looks like one: bands of text-like noise on flat colours,
// so the JPEG has edges to encode, not one flat colour.
platform::RgbaImage desktop_like(std::uint32_t width, std::uint32_t height) {
  platform::RgbaImage image{width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 4)};
  std::uint32_t noise = 12345;
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      noise = noise * 1103515245U + 12345U;
      const bool text = (y / 18) % 3 == 1 && (noise >> 28U) < 5U;
      auto* p = &image.pixels[(std::size_t{y} * width + x) * 4];
      p[0] = text ? 20 : static_cast<std::uint8_t>(200 + x / 64 % 40);
      p[1] = text ? 20 : static_cast<std::uint8_t>(210 + y / 64 % 30);
      p[2] = text ? 30 : 235;
      p[3] = 255;
    }
  }
  return image;
}

void FreezeAndEncodeOverlayBackground4K(benchmark::State& state) {
  platform::sim::SimScreenSource screen;
  screen.set_screens({{{0, 0, 3840, 2160, 1.0}, desktop_like(3840, 2160)}});
  std::size_t bytes = 0;
  for (auto _ : state) {
    const auto displays = *screen.displays();
    const auto bounds = *virtual_desktop_bounds(displays);
    auto frozen = compose_desktop(bounds, displays, [&](const auto& d) { return screen.grab(d); });
    auto jpeg = platform::encode_jpeg(*frozen, overlay_background_quality);
    bytes = jpeg->size();
    benchmark::DoNotOptimize(jpeg);
  }
  state.counters["jpeg_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(FreezeAndEncodeOverlayBackground4K)->Unit(benchmark::kMillisecond)->UseRealTime();

void EncodeOverlayBackgroundOnly4K(benchmark::State& state) {
  const auto image = desktop_like(3840, 2160);
  for (auto _ : state) benchmark::DoNotOptimize(platform::encode_jpeg(image, overlay_background_quality));
}
BENCHMARK(EncodeOverlayBackgroundOnly4K)->Unit(benchmark::kMillisecond)->UseRealTime();

// A full-HD screenshot of a page of text: 40 lines at a screen's size.
std::string text_screenshot() {
  std::vector<std::string> lines;
  for (int line = 0; line < 40; ++line) {
    lines.emplace_back(line % 2 == 0 ? "The quick brown fox jumps over the lazy dog while the screenshot is read"
                                     : "Съешь же ещё этих мягких французских булок, да выпей чаю");
  }
  return test_support::rendered_text_png(lines, {1920, 1080, 16, 40, 25});
}

void RecognizeFullHdScreenshot(benchmark::State& state) {
  const auto png = text_screenshot();
  const auto engine = platform::make_system_ocr_engine();
  std::size_t lines = 0;
  for (auto _ : state) {
    auto result = engine->recognize(std::span(reinterpret_cast<const std::uint8_t*>(png.data()), png.size()));
    lines = result ? result->lines.size() : 0;
  }
  state.counters["lines"] = static_cast<double>(lines);
}
BENCHMARK(RecognizeFullHdScreenshot)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace
}  // namespace velutrin::screenshot
