// The cues' speed and the output callback's allocations: rendering a cue
// happens before its stream opens, so it must take a small share of the
// cue's 261 ms; filling a device buffer runs on the audio thread and must
// allocate nothing (the goal is none).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "voice_cues/cue_playback.h"
#include "voice_cues/cue_tones.h"

namespace {

std::atomic<std::size_t> allocations{0};

}  // namespace

// The program's global allocator, counted.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
#pragma GCC diagnostic pop

namespace velutrin::voice_cues {
namespace {

void RenderStartCue(benchmark::State& state) {
  const auto rate = static_cast<std::uint32_t>(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(render_cue(kStartCue, rate));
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
    const std::size_t before = allocations.load(std::memory_order_relaxed);
    playback->fill(std::span<Sample>(buffer));
    allocated += allocations.load(std::memory_order_relaxed) - before;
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
