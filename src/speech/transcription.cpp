/*
 * Runs an utterance through preprocessor, encoder and greedy decoding and returns its text and
 * timed pieces. transcribe_samples pads the samples and hands them to run_speech_pipeline, which
 * feeds the preprocessor's tensors straight to the encoder and decodes each batch item through
 * decode_transducer_greedy. The first item's tokens are then cut into pieces, and the padding is
 * taken off their times last. The model is passed as const, and each call keeps its tensors and
 * decoder states to itself. The first failing step ends the call with its error.
 */
#include "speech/transcription.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <type_traits>
#include <vector>

#include "speech/session_joint_network.h"
#include "speech/timestamps.h"

namespace velutrin::speech {
namespace {

// Runs `session` asking only for the outputs it declares; an output the graph
// does not declare stays empty, so that taking it names it (take_output).
template <std::size_t Inputs, std::size_t Outputs>
SpeechResult<std::array<TensorValue, Outputs>> run_graph(const InferenceSession& session,
                                                        const std::array<const char*, Inputs>& input_names,
                                                        const std::array<const OrtValue*, Inputs>& inputs,
                                                        const std::array<const char*, Outputs>& output_names) {
  // The declared outputs are packed at the front of requested, and slot remembers where each went;
  // the value Outputs means not requested. If only the second of two is declared, slot is {2, 0}
  // and count is 1.
  std::array<const char*, Outputs> requested{};
  std::array<std::size_t, Outputs> slot{};
  std::size_t count = 0;
  for (std::size_t index = 0; index < Outputs; ++index) {
    slot[index] = Outputs;
    if (session.find_output(output_names[index]) != nullptr) {
      slot[index] = count;
      requested[count++] = output_names[index];
    }
  }
  std::array<TensorValue, Outputs> produced;
  // With nothing to ask for, the graph is not run and each output comes back empty.
  if (count > 0) {
    if (auto run = session.run(input_names, inputs, std::span(requested.data(), count),
                               std::span(produced.data(), count));
        !run) {
      return inference_error(run.error());
    }
  }
  // Back in the order of output_names, so callers can index by position whatever was declared.
  std::array<TensorValue, Outputs> by_name;
  for (std::size_t index = 0; index < Outputs; ++index) {
    if (slot[index] != Outputs) by_name[index] = std::move(produced[slot[index]]);
  }
  return by_name;
}

// An output as a tensor of the wanted element type, checked in the order the
// outputs are taken: first that it exists, then its type.
template <class T>
SpeechResult<TensorView<T>> take_output(const TensorValue& value, const char* name) {
  if (value.empty()) return inference_error(std::string("Missing output: ") + name);
  Result<TensorView<T>> view = fail("");
  if constexpr (std::is_same_v<T, float>) {
    view = value.floats(name);
  } else {
    view = value.int64s(name);
  }
  if (!view) return inference_error(view.error());
  return *view;
}

}  // namespace

// 1.05 becomes 0.8 and 0.16 becomes 0. NaN needs its own test, since comparing it with 0 is false.
float shift_segment_time(float seconds) {
  const float shifted = seconds - kLeadingSilenceSeconds;
  return std::isnan(shifted) || shifted < 0.0F ? 0.0F : shifted;
}

SpeechResult<Transcript> transcribe_samples(const SpeechModel& model, std::span<const float> samples,
                                            const TranscriptionOptions& options) {
  const TranscriptTimestampLevel level = options.timestamp_level.value_or(TranscriptTimestampLevel::token);
  // The zeros are the silence: 16000 samples become 20000. With no samples the graphs still get
  // 4000 values.
  std::vector<float> padded(kLeadingSilenceSamples + samples.size(), 0.0F);
  std::ranges::copy(samples, padded.begin() + static_cast<std::ptrdiff_t>(kLeadingSilenceSamples));
  auto transcript = run_speech_pipeline(model, padded, level);
  if (!transcript) return transcript;
  // Times count from the start of the padding. A token at frame 5 starts at 0.4 s, which becomes
  // 0.15 s in the caller's samples; kLeadingSilenceSamples and kLeadingSilenceSeconds must
  // therefore change together.
  if (transcript->segments) {
    for (TranscriptSegment& segment : *transcript->segments) {
      segment.start = shift_segment_time(segment.start);
      segment.end = shift_segment_time(segment.end);
    }
  }
  return transcript;
}

SpeechResult<Transcript> run_speech_pipeline(const SpeechModel& model, std::span<const float> samples,
                                             TranscriptTimestampLevel level) {
  // Kept in a local that outlives the preprocessor run, because the tensor is laid over this
  // memory.
  std::array<std::int64_t, 1> waveform_length = {static_cast<std::int64_t>(samples.size())};
  const std::array<std::int64_t, 2> waveform_shape = {1, static_cast<std::int64_t>(samples.size())};
  const std::array<std::int64_t, 1> length_shape = {1};
  // The samples are handed over without a copy: the runtime only reads
  // inputs, and the cast serves its C signature.
  auto waveform_value =
      TensorValue::over(std::span<float>(const_cast<float*>(samples.data()), samples.size()), waveform_shape);
  if (!waveform_value) return inference_error(waveform_value.error());
  auto length_value = TensorValue::over(std::span<std::int64_t>(waveform_length), length_shape);
  if (!length_value) return inference_error(length_value.error());

  auto features = run_graph<2, 2>(model.preprocessor, {"waveforms", "waveforms_lens"},
                                  {waveform_value->get(), length_value->get()}, {"features", "features_lens"});
  if (!features) return std::unexpected(std::move(features.error()));
  // Taken with the element types the encoder is fed with; the values go on
  // to the encoder as they are.
  if (auto view = take_output<float>((*features)[0], "features"); !view) return std::unexpected(view.error());
  if (auto view = take_output<std::int64_t>((*features)[1], "features_lens"); !view) {
    return std::unexpected(view.error());
  }

  // The encoder gets the preprocessor's own tensors, so features must stay alive until this run
  // returns.
  auto encoded = run_graph<2, 2>(model.encoder, {"audio_signal", "length"},
                                 {(*features)[0].get(), (*features)[1].get()}, {"outputs", "encoded_lengths"});
  if (!encoded) return std::unexpected(std::move(encoded.error()));
  auto frames = take_output<float>((*encoded)[0], "outputs");
  if (!frames) return std::unexpected(std::move(frames.error()));
  auto lengths = take_output<std::int64_t>((*encoded)[1], "encoded_lengths");
  if (!lengths) return std::unexpected(std::move(lengths.error()));
  if (frames->shape.rank != 3) {
    return inference_error("Malformed output: the encoder's outputs have " + std::to_string(frames->shape.rank) +
                           " axes, expected 3 (batch, dimension, frames)");
  }
  const auto batch = static_cast<std::size_t>(frames->shape.dims[0]);
  const auto width = static_cast<std::size_t>(frames->shape.dims[1]);
  const auto frame_count = static_cast<std::size_t>(frames->shape.dims[2]);
  // Each item reads its own length below, so a shorter list would be read past its end. More
  // values than items are accepted.
  if (lengths->data.size() < batch) {
    return inference_error("Malformed output: encoded_lengths holds " + std::to_string(lengths->data.size()) +
                           " values for " + std::to_string(batch) + " batch items");
  }

  std::vector<DecodingResult> results;
  for (std::size_t item = 0; item < batch; ++item) {
    const FrameMatrix matrix = FrameMatrix::from_batch_width_frames(frames->data, item, width, frame_count);
    // Read as unsigned, like a count; decode_transducer_greedy never goes
    // past the frames the encoder produced.
    const auto valid_frames = static_cast<std::uint64_t>(lengths->data[item]);
    // With 50 frames produced, a length of 40 decodes 40 and a length of 60 decodes 50.
    auto decoded = decode_transducer_greedy(
        model, matrix, static_cast<std::size_t>(std::min<std::uint64_t>(valid_frames, frame_count)));
    if (!decoded) return std::unexpected(std::move(decoded.error()));
    results.push_back(make_decoding_result(model.vocab, decoded->tokens, decoded->frames));
  }
  // A batch of 0 passes the checks above and ends here; without this, front() would be undefined.
  if (results.empty()) return inference_error("No transcription result returned");

  // The waveform went in as a batch of one, so the first item is the answer; an error in a later
  // item would still have failed the call.
  DecodingResult& first = results.front();
  Transcript transcript;
  transcript.segments = segments_for_level(first, level);
  transcript.text = std::move(first.text);
  return transcript;
}

SpeechResult<GreedyDecoding> decode_transducer_greedy(const SpeechModel& model, const FrameMatrix& frames,
                                                      std::size_t valid_frames) {
  // Fresh states for each call, so one batch item's decoding does not carry into the next.
  auto states = initial_decoder_states(model.decoder_joint);
  if (!states) return inference_error(states.error());
  SessionJointNetwork joint(model.decoder_joint);
  auto decoded = greedy_decode(joint, frames, valid_frames, std::move(*states), model.blank_idx, model.vocab_size);
  if (!decoded) return inference_error(decoded.error());
  // *decoded is an lvalue, so without the move its contents would be copied.
  return std::move(*decoded);
}

}  // namespace velutrin::speech
