// A quit cancels a text recognition, and the recognition ends within the
// quit's limit also when every core the program may use is busy. Tesseract
// sees a cancel only between the lines it reads, so each line must be read
// in a fraction of that limit there: on its own OpenMP workers, which wait
// for each other at every step of a line, one line took a minute.
#include <gtest/gtest.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "platform/ocr.h"
#include "rendered_text/rendered_text.h"

namespace velutrin::platform {
namespace {

using Clock = std::chrono::steady_clock;

// Keeps this process on two cores and both of them busy while it lives.
class TwoBusyCores {
 public:
  TwoBusyCores() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    sched_getaffinity(0, sizeof(allowed), &allowed);
    cpu_set_t two;
    CPU_ZERO(&two);
    for (std::size_t cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu) {
      if (CPU_ISSET(cpu, &allowed)) {
        CPU_SET(cpu, &two);
        ++taken;
      }
    }
    // Threads made from here on (the busy ones, the recognition's and
    // Tesseract's own) keep to the two cores.
    sched_setaffinity(0, sizeof(two), &two);
    for (int i = 0; i < 2; ++i) {
      spinners_.emplace_back([this] {
        while (!stop_.load(std::memory_order_relaxed)) {
        }
      });
    }
  }
  ~TwoBusyCores() { stop_ = true; }
  TwoBusyCores(const TwoBusyCores&) = delete;
  TwoBusyCores& operator=(const TwoBusyCores&) = delete;

 private:
  std::atomic<bool> stop_{false};
  std::vector<std::jthread> spinners_;
};

std::span<const std::uint8_t> bytes_of(const std::string& png) {
  return {reinterpret_cast<const std::uint8_t*>(png.data()), png.size()};
}

TEST(TesseractCancelOnBusyCores, ACancelEndsARecognitionWithinTheQuitsLimit) {
  const auto engine = make_system_ocr_engine();
  ASSERT_TRUE(engine->support().supported);
  const TwoBusyCores busy;
  // The models load first: a load is a step of its own, seen before it.
  ASSERT_TRUE(engine->recognize(bytes_of(test_support::rendered_text_png({"warm up"}))));

  std::vector<std::string> lines;
  for (int line = 0; line < 40; ++line) {
    lines.emplace_back(line % 2 == 0 ? "The quick brown fox jumps over the lazy dog while the screenshot is read"
                                     : "Съешь же ещё этих мягких французских булок, да выпей чаю");
  }
  const std::string page = test_support::rendered_text_png(lines, {1920, 1080, 16, 40, 25});
  auto recognition = std::async(std::launch::async, [&] { return engine->recognize(bytes_of(page)); });
  // The quit comes while the page is being read (a whole page takes several
  // seconds here).
  if (recognition.wait_for(std::chrono::seconds(1)) == std::future_status::ready) {
    GTEST_SKIP() << "the page was read before the cancel";
  }
  const auto cancelled_at = Clock::now();
  engine->cancel_all();
  const auto result = recognition.get();
  const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - cancelled_at);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), ocr_cancelled_text);
  EXPECT_LT(waited.count(), 2000) << "the recognition went on for " << waited.count() << " ms after the cancel";
  RecordProperty("ms_after_cancel", static_cast<int>(waited.count()));
}

}  // namespace
}  // namespace velutrin::platform
