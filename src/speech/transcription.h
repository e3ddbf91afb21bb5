// Turning 16 kHz mono float samples into a Transcript with a loaded model.
#pragma once

#include <cstddef>
#include <optional>
#include <span>

#include "speech/decoder_arrays.h"
#include "speech/engine_error.h"
#include "speech/greedy_decoder.h"
#include "speech/speech_model.h"
#include "speech/transcript.h"

namespace velutrin::speech {

// 250 ms of silence put in front of every utterance.
inline constexpr std::size_t kLeadingSilenceSamples = 4000;
inline constexpr float kLeadingSilenceSeconds = 0.25F;

struct TranscriptionOptions {
  std::optional<TranscriptTimestampLevel> timestamp_level;  // absent: token level
};

// The whole transcription: leading silence, the three graphs, greedy
// decoding, and segment times moved back by the silence. Blocks its thread;
// reads the model only.
[[nodiscard]] SpeechResult<Transcript> transcribe_samples(const SpeechModel& model, std::span<const float> samples,
                                                          const TranscriptionOptions& options);

// Everything between the leading silence and the final shift.
[[nodiscard]] SpeechResult<Transcript> run_speech_pipeline(const SpeechModel& model, std::span<const float> samples,
                                                           TranscriptTimestampLevel level);

// Greedy decoding of one batch item's frames with the model's decoder_joint graph.
[[nodiscard]] SpeechResult<GreedyDecoding> decode_transducer_greedy(const SpeechModel& model,
                                                                    const FrameMatrix& frames,
                                                                    std::size_t valid_frames);

// start/end - 0.25 s in float32, raised to 0 when below 0 or not a number.
[[nodiscard]] float shift_segment_time(float seconds);

}  // namespace velutrin::speech
