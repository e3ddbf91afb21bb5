// The capture pass after a change notification for content that is already
// the last noted (read, decode, identify every byte), for a 1 MB text and a
// 4K screenshot-sized image; the 600 ms poll on an unchanged clipboard; and
// the hook's hand-off of the history hotkey.
#include <benchmark/benchmark.h>

#include "clipboard_manager/capture_worker.h"
#include "clipboard_manager/history_open_worker.h"
#include "common/sleeper.h"
#include "platform/sim/sim_desktop.h"
#include "platform/threads.h"
#include "temp_folder/temp_folder.h"

namespace velutrin::clipboard_manager {
namespace {

struct PassBench {
  sim::VirtualTime time;
  sim::SimDesktop desktop{time};
  test_support::TempFolder folder;
  ClipboardGate gate{time};
  ClipboardHistoryStore store{{folder.path(), time, {}, {}}};
  ClipboardCapture capture{gate, desktop, store, time, time};
  PassBench() {
    static_cast<void>(store.prepare_folders());
    store.load();
  }
};

void BM_CapturePassOneMegabyteText(benchmark::State& state) {
  PassBench bench;
  std::u16string text;
  while (text.size() < (1U << 20U)) text += u"clipboard text пример ";
  bench.desktop.set_clipboard_text(text);
  bench.capture.run_pass();  // recorded once; every further pass finds it noted
  const platform::ClipboardSnapshot content = bench.desktop.clipboard_formats();
  for (auto _ : state) {
    state.PauseTiming();
    bench.desktop.set_clipboard_formats(content);  // the same content, announced again
    state.ResumeTiming();
    bench.capture.run_pass();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size() * 2));
}
BENCHMARK(BM_CapturePassOneMegabyteText)->Unit(benchmark::kMillisecond);

void BM_CapturePass4kImage(benchmark::State& state) {
  PassBench bench;
  platform::RgbaImage image{3840, 2160, {}};
  image.pixels.resize(3840ULL * 2160ULL * 4ULL);
  for (std::size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = static_cast<std::uint8_t>((i * 31) >> 7);
  static_cast<void>(bench.desktop.write_image(image));
  bench.capture.run_pass();
  const platform::ClipboardSnapshot content = bench.desktop.clipboard_formats();
  for (auto _ : state) {
    state.PauseTiming();
    bench.desktop.set_clipboard_formats(content);
    state.ResumeTiming();
    bench.capture.run_pass();
  }
}
BENCHMARK(BM_CapturePass4kImage)->Unit(benchmark::kMillisecond);

void BM_PollOfAnUnchangedScreenshot(benchmark::State& state) {
  PassBench bench;
  platform::RgbaImage image{3840, 2160, std::vector<std::uint8_t>(3840ULL * 2160ULL * 4ULL, 90)};
  static_cast<void>(bench.desktop.write_image(image));
  bench.capture.run_pass();
  for (auto _ : state) bench.capture.run_pass();
}
BENCHMARK(BM_PollOfAnUnchangedScreenshot)->Unit(benchmark::kMicrosecond);

void BM_HistoryHotkeyHandOff(benchmark::State& state) {
  SystemSleeper sleeper;
  const auto spawner = platform::make_system_spawner();
  HistoryOpenWorker worker(*spawner, sleeper, [] {});
  static_cast<void>(worker.start());
  for (auto _ : state) worker.request();
  worker.stop();
}
BENCHMARK(BM_HistoryHotkeyHandOff);

}  // namespace
}  // namespace velutrin::clipboard_manager
