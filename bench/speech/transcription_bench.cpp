// Transcription speed on a model of real width: the real-time factor, and the
// share of the time the engine spends outside the runtime's graph runs (the
// engine's own work: copies, argmax, states, text and timing).
//
// The time inside the runtime is taken around the engine's own Run calls of
// the same transcription. An earlier version replayed the runs on their own
// afterwards and subtracted: that compared two separate measurements of about
// the same size (a joint run costs hundreds of microseconds, the engine's work
// between two of them a few), fed the replay other inputs (zero frames and
// states) and met the runtime's thread pools in another state, so the
// difference was mostly the runs' own variation, not the engine's work (it
// came out anywhere between -0.8 and +0.5 on one machine).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "speech/greedy_decoder.h"
#include "speech/onnx_session.h"
#include "speech/speech_model.h"
#include "speech/transcription.h"

namespace velutrin::speech {
namespace {

constexpr std::size_t kSampleRate = 16000;
constexpr std::size_t kSamplesPerFrame = 1280;

SpeechModel& wide_model() {
  static SpeechModel model = [] {
    auto loaded = load_parakeet_model(VELUTRIN_SPEECH_BENCH_MODEL, SpeechModelPrecision::int8);
    if (!loaded) {
      std::fprintf(stderr, "cannot load the benchmark model: %s\n", loaded.error().text().c_str());
      std::abort();
    }
    return std::move(*loaded);
  }();
  return model;
}

// Every other frame says a token (1 to 14 in turn), like speech with pauses.
std::vector<float> speech_like_audio(std::size_t seconds) {
  std::vector<float> audio(seconds * kSampleRate, 0.0F);
  for (std::size_t i = 0; i < audio.size(); ++i) {
    const std::size_t frame = (kLeadingSilenceSamples + i) / kSamplesPerFrame;
    if (frame % 2 == 0) audio[i] = static_cast<float>(1 + (frame / 2) % 14) / 100.0F;
  }
  return audio;
}

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Adds up the time spent inside the runtime's Run calls.
class RunTimer final : public RunObserver {
 public:
  void run_started() override { started_ = Clock::now(); }
  void run_finished() override {
    inside_ += Clock::now() - started_;
    ++runs_;
  }
  [[nodiscard]] double seconds() const { return std::chrono::duration<double>(inside_).count(); }
  [[nodiscard]] std::size_t runs() const { return runs_; }

 private:
  Clock::time_point started_;
  Clock::duration inside_{};
  std::size_t runs_ = 0;
};

// Times the runs of all three sessions while it lives.
class ObservedModel {
 public:
  ObservedModel(SpeechModel& model, RunObserver& observer) : model_(model) { observe(&observer); }
  ObservedModel(const ObservedModel&) = delete;
  ObservedModel& operator=(const ObservedModel&) = delete;
  ~ObservedModel() { observe(nullptr); }

 private:
  void observe(RunObserver* observer) {
    model_.preprocessor.observe_runs(observer);
    model_.encoder.observe_runs(observer);
    model_.decoder_joint.observe_runs(observer);
  }
  SpeechModel& model_;
};

void BM_TranscribeWideModel(benchmark::State& state) {
  SpeechModel& model = wide_model();
  const auto audio_seconds = static_cast<std::size_t>(state.range(0));
  const std::vector<float> audio = speech_like_audio(audio_seconds);
  RunTimer timer;
  const ObservedModel observed(model, timer);

  double engine_seconds = 0.0;
  for (auto _ : state) {
    const auto start = Clock::now();
    auto transcript = transcribe_samples(model, audio, TranscriptionOptions{TranscriptTimestampLevel::token});
    engine_seconds += seconds_since(start);
    if (!transcript) {
      state.SkipWithError(transcript.error().text().c_str());
      return;
    }
    benchmark::DoNotOptimize(transcript);
  }
  const auto iterations = static_cast<double>(state.iterations());
  const double outside_seconds = engine_seconds - timer.seconds();
  // Every run but the preprocessor's and the encoder's is one decoding step.
  const double steps = static_cast<double>(timer.runs()) / iterations - 2.0;
  state.counters["real_time_factor"] = engine_seconds / iterations / static_cast<double>(audio_seconds);
  state.counters["outside_run_share"] = outside_seconds / engine_seconds;
  state.counters["outside_run_us_per_step"] = outside_seconds * 1e6 / iterations / steps;
  state.counters["joint_steps"] = steps;
  state.counters["runtime_ms_per_utterance"] = timer.seconds() * 1000.0 / iterations;
}
BENCHMARK(BM_TranscribeWideModel)->Arg(5)->Arg(20)->Unit(benchmark::kMillisecond)->UseRealTime();

// The engine's own work per decoding step at real width, with a joint network
// that costs nothing: argmax over 1025 scores and the adoption of two
// [2, 1, 640] states. Steady state allocates nothing but the growth of the
// token lists.
class InstantJoint final : public JointNetwork {
 public:
  InstantJoint() : scores_(1025, 0.0F), states_{StateTensor::zeros(2, 1, 640), StateTensor::zeros(2, 1, 640)} {}

  Result<JointStep> step(std::span<const float> frame, std::int32_t target, const DecoderStates&) override {
    // A token on even frames, the blank after it and on odd frames.
    const bool emit = static_cast<std::size_t>(frame[0]) % 2 == 0 && target == 1024;
    std::fill(scores_.begin(), scores_.end(), 0.0F);
    scores_[emit ? 7 : 1024] = 1.0F;
    return JointStep{scores_, &states_};
  }

 private:
  std::vector<float> scores_;
  DecoderStates states_;
};

void BM_GreedyLoopOwnWorkPerStep(benchmark::State& state) {
  const auto frame_count = static_cast<std::size_t>(state.range(0));
  FrameMatrix frames{frame_count, 1024, std::vector<float>(frame_count * 1024, 0.0F)};
  for (std::size_t t = 0; t < frame_count; ++t) frames.values[t * 1024] = static_cast<float>(t);
  InstantJoint joint;
  std::size_t steps = 0;
  for (auto _ : state) {
    auto decoded = greedy_decode(joint, frames, frame_count,
                                 DecoderStates{StateTensor::zeros(2, 1, 640), StateTensor::zeros(2, 1, 640)}, 1024,
                                 1025);
    benchmark::DoNotOptimize(decoded);
    steps += frame_count + decoded->tokens.size();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(steps));
}
BENCHMARK(BM_GreedyLoopOwnWorkPerStep)->Arg(62)->Arg(250);

}  // namespace
}  // namespace velutrin::speech

BENCHMARK_MAIN();
