// Dictation's speed and the audio thread's allocations.
//
// ReleaseToText: what happens after the fixed 300 ms wait that keeps the
// last words: the recording (5 s of 48 kHz stereo 16-bit audio, as a
// microphone delivers it) is mixed, resampled and transcribed on a model as
// wide as a real one, and its text tidied.
//
// CaptureBuffer: one 10 ms buffer of 16-bit audio through the capture sink,
// with the allocations it makes counted (the goal is none).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "allocation_count/allocation_count.h"
#include "platform/sim/sim_microphone.h"
#include "platform/threads.h"
#include "voice_dictation/engine_transcriber.h"
#include "voice_dictation/microphone_capture.h"

namespace velutrin::voice_dictation {
namespace {

constexpr std::uint32_t kRate = 48000;

// Every other 80 ms model frame carries a token, like speech with pauses.
std::vector<float> five_seconds_of_speech() {
  std::vector<float> audio(std::size_t{kRate} * 5 * 2, 0.0F);
  for (std::size_t frame = 0; frame < audio.size() / 2; ++frame) {
    const std::size_t model_frame = frame / (3 * 1280);
    if (model_frame % 2 == 0) {
      audio[2 * frame] = static_cast<float>(1 + (model_frame / 2) % 14) / 50.0F;
    }
  }
  return audio;
}

void ReleaseToText(benchmark::State& state) {
  const auto spawner = platform::make_system_spawner();
  AbandonedThreads abandoned_loads;
  EngineTranscriber transcriber(VELUTRIN_SPEECH_BENCH_MODEL, {*spawner, abandoned_loads}, nullptr);
  if (auto loaded = transcriber.load(); !loaded) {
    state.SkipWithError(loaded.error().c_str());
    return;
  }
  const auto audio = five_seconds_of_speech();
  for (auto _ : state) {
    auto text = transcriber.transcribe(audio, kRate, 2);
    benchmark::DoNotOptimize(text);
  }
  state.counters["audio_seconds"] = 5;
}
BENCHMARK(ReleaseToText)->Unit(benchmark::kMillisecond)->UseRealTime();

void CaptureBuffer(benchmark::State& state) {
  platform::sim::SimMicrophone microphone(
      {true, platform::AudioInputConfig{2, kRate, platform::SampleFormat::i16}, {}, {}});
  const SystemClock clock;
  CaptureOptions options;
  options.live = state.range(0) != 0;
  CaptureCallbacks callbacks;
  callbacks.live_phrase = [](const std::shared_ptr<LivePhrases>&, std::vector<float>) {};
  auto recording = start_microphone_capture(microphone, clock, 1, options, callbacks);
  if (!recording) {
    state.SkipWithError(recording.error().c_str());
    return;
  }
  // Quiet room noise: no phrase closes, as in the pauses of a dictation.
  const std::vector<std::int16_t> buffer(960, 40);
  std::size_t buffers = 0;
  std::size_t allocated = 0;
  for (auto _ : state) {
    const std::size_t before = bench::allocations_so_far();
    microphone.deliver_i16(buffer);
    allocated += bench::allocations_so_far() - before;
    // A recording is at most a few minutes; start a fresh one before the
    // reserved room runs out so every buffer is measured as in a dictation.
    if (++buffers % 900 == 0) {
      state.PauseTiming();
      recording = start_microphone_capture(microphone, clock, 1, options, callbacks);
      state.ResumeTiming();
    }
  }
  state.counters["allocations_per_buffer"] =
      benchmark::Counter(static_cast<double>(allocated), benchmark::Counter::kAvgIterations);
}
BENCHMARK(CaptureBuffer)->Arg(0)->Arg(1)->ArgNames({"live"});

}  // namespace
}  // namespace velutrin::voice_dictation

BENCHMARK_MAIN();
