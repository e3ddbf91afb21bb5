// Transcription speed on a model of real width: the real-time factor, and the
// share of the time the engine spends outside the runtime's graph runs (the
// engine's own work: copies, argmax, states, text and timing).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "speech/greedy_decoder.h"
#include "speech/speech_model.h"
#include "speech/transcription.h"

namespace velutrin::speech {
namespace {

constexpr std::size_t kSampleRate = 16000;
constexpr std::size_t kSamplesPerFrame = 1280;

const SpeechModel& wide_model() {
  static const SpeechModel model = [] {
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

// The same graph runs as a transcription makes, with nothing of the engine
// around them: the preprocessor and encoder once, then `steps` joint runs.
double runtime_only_seconds(const SpeechModel& model, std::vector<float> padded, std::size_t steps) {
  const auto start = Clock::now();
  std::vector<std::int64_t> length = {static_cast<std::int64_t>(padded.size())};
  const std::array<std::int64_t, 2> wave_shape = {1, static_cast<std::int64_t>(padded.size())};
  const std::array<std::int64_t, 1> one = {1};
  auto wave = TensorValue::over(std::span<float>(padded), wave_shape);
  auto wave_length = TensorValue::over(std::span<std::int64_t>(length), one);
  std::array<TensorValue, 2> features;
  const std::array<const char*, 2> pre_in = {"waveforms", "waveforms_lens"};
  const std::array<const char*, 2> pre_out = {"features", "features_lens"};
  const std::array<const OrtValue*, 2> pre_values = {wave->get(), wave_length->get()};
  (void)model.preprocessor.run(pre_in, pre_values, pre_out, features);
  std::array<TensorValue, 2> encoded;
  const std::array<const char*, 2> enc_in = {"audio_signal", "length"};
  const std::array<const char*, 2> enc_out = {"outputs", "encoded_lengths"};
  const std::array<const OrtValue*, 2> enc_values = {features[0].get(), features[1].get()};
  (void)model.encoder.run(enc_in, enc_values, enc_out, encoded);

  std::vector<float> frame(1024, 0.0F);
  std::vector<std::int32_t> target = {model.blank_idx};
  std::vector<std::int32_t> target_length = {1};
  std::vector<float> state_1(2 * 640, 0.0F);
  std::vector<float> state_2(2 * 640, 0.0F);
  const std::array<std::int64_t, 3> frame_shape = {1, 1024, 1};
  const std::array<std::int64_t, 2> target_shape = {1, 1};
  const std::array<std::int64_t, 3> state_shape = {2, 1, 640};
  auto frame_value = TensorValue::over(std::span<float>(frame), frame_shape);
  auto target_value = TensorValue::over(std::span<std::int32_t>(target), target_shape);
  auto length_value = TensorValue::over(std::span<std::int32_t>(target_length), one);
  auto state_1_value = TensorValue::over(std::span<float>(state_1), state_shape);
  auto state_2_value = TensorValue::over(std::span<float>(state_2), state_shape);
  const std::array<const char*, 5> joint_in = {"encoder_outputs", "targets", "target_length", "input_states_1",
                                               "input_states_2"};
  const std::array<const char*, 3> joint_out = {"outputs", "output_states_1", "output_states_2"};
  const std::array<const OrtValue*, 5> joint_values = {frame_value->get(), target_value->get(), length_value->get(),
                                                       state_1_value->get(), state_2_value->get()};
  std::array<TensorValue, 3> joint_results;
  for (std::size_t step = 0; step < steps; ++step) {
    (void)model.decoder_joint.run(joint_in, joint_values, joint_out, joint_results);
  }
  return seconds_since(start);
}

void BM_TranscribeWideModel(benchmark::State& state) {
  const SpeechModel& model = wide_model();
  const auto audio_seconds = static_cast<std::size_t>(state.range(0));
  const std::vector<float> audio = speech_like_audio(audio_seconds);
  std::vector<float> padded(kLeadingSilenceSamples, 0.0F);
  padded.insert(padded.end(), audio.begin(), audio.end());
  const std::size_t frames = padded.size() / kSamplesPerFrame;

  double engine_seconds = 0.0;
  double runtime_seconds = 0.0;
  std::size_t tokens = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    auto transcript = transcribe_samples(model, audio, TranscriptionOptions{TranscriptTimestampLevel::token});
    engine_seconds += seconds_since(start);
    if (!transcript) {
      state.SkipWithError(transcript.error().text().c_str());
      return;
    }
    tokens = transcript->segments->size();
    state.PauseTiming();
    runtime_seconds += runtime_only_seconds(model, padded, frames + tokens);
    state.ResumeTiming();
  }
  const auto iterations = static_cast<double>(state.iterations());
  state.counters["real_time_factor"] = engine_seconds / iterations / static_cast<double>(audio_seconds);
  state.counters["outside_run_share"] = (engine_seconds - runtime_seconds) / engine_seconds;
  state.counters["joint_steps"] = static_cast<double>(frames + tokens);
  state.counters["runtime_ms_per_utterance"] = runtime_seconds * 1000.0 / iterations;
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
