// The cues' speed and the output callback's allocations: rendering a cue
// happens before its stream opens, so it must take a small share of the
// cue's 261 ms; filling a device buffer runs on the audio thread and must
// allocate nothing (the goal is none).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "allocation_count/allocation_count.h"
#include "voice_cues/cue_playback.h"
#include "voice_cues/cue_tones.h"

namespace velutrin::voice_cues {
namespace {

void RenderStartCue(benchmark::State& state) {
  const auto rate = static_cast<std::uint32_t>(state.range(0));
  std::size_t allocated = 0;
  for (auto _ : state) {
    const std::size_t before = bench::allocations_so_far();
    benchmark::DoNotOptimize(render_cue(kStartCue, rate));
    allocated += bench::allocations_so_far() - before;
  }
  // One buffer a cue, reserved up front (the count also shows the counter works).
  state.counters["allocations_per_cue"] =
      benchmark::Counter(static_cast<double>(allocated), benchmark::Counter::kAvgIterations);
}
BENCHMARK(RenderStartCue)->Arg(44100)->Arg(48000)->Arg(96000)->ArgNames({"rate"})->Unit(benchmark::kMicrosecond);

// A 10 ms stereo buffer in the device's format, the cue wrapping round so
// every buffer carries sound.
template <typename Sample>
void FillBuffer(benchmark::State& state) {
  const auto cue = render_cue(kStartCue, 48000);
  std::vector<Sample> buffer(2 * 480);
  std::size_t allocated = 0;
  auto playback = std::make_unique<CuePlayback>(cue, 2);
  std::size_t filled = 0;
  for (auto _ : state) {
    if (filled * 480 >= cue.size()) {
      state.PauseTiming();
      playback = std::make_unique<CuePlayback>(cue, 2);
      filled = 0;
      state.ResumeTiming();
    }
    const std::size_t before = bench::allocations_so_far();
    playback->fill(std::span<Sample>(buffer));
    allocated += bench::allocations_so_far() - before;
    ++filled;
    benchmark::DoNotOptimize(buffer.data());
  }
  state.counters["allocations_per_buffer"] =
      benchmark::Counter(static_cast<double>(allocated), benchmark::Counter::kAvgIterations);
}
BENCHMARK(FillBuffer<float>)->Name("FillBuffer/f32");
BENCHMARK(FillBuffer<std::int16_t>)->Name("FillBuffer/i16");
BENCHMARK(FillBuffer<std::uint16_t>)->Name("FillBuffer/u16");

}  // namespace
}  // namespace velutrin::voice_cues

BENCHMARK_MAIN();
