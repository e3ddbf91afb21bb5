/*
 * Runs whole transcriptions on tiny models, from samples through the graphs and the greedy
 * decoding to text and timed segments. The audio is built so that the mean of each frame picks the
 * token the model emits, which makes the expected text and times computable by hand. One fixture
 * shares a loaded model among its tests; the parameterized suites load a model variant per case,
 * to pin which odd graphs are tolerated and what error the others give. The loop that feeds tokens
 * back is also driven directly, on a model that ignores the audio.
 */
#include "speech/transcription.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "speech/speech_model.h"
#include "speech_test_models.h"

namespace velutrin::speech {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;
using testing::frame_seconds;
using testing::hello_world_audio;
using testing::model_folder;

TranscriptSegment segment(std::string text, float start, float end) { return {std::move(text), start, end}; }

// Segment times after the shift by the leading silence.
float shifted(float seconds) { return shift_segment_time(seconds); }

SpeechModel load(const char* variant) {
  auto model = load_parakeet_model(model_folder(variant), SpeechModelPrecision::int8);
  if (!model) ADD_FAILURE() << variant << ": " << model.error().text();
  return std::move(*model);
}

// Unwraps the transcript for tests that expect success. The ASSERT macros work only in functions
// returning void, so a failure is recorded with ADD_FAILURE and an empty transcript goes back to
// the caller, which keeps running.
Transcript transcribe(const SpeechModel& model, const std::vector<float>& audio,
                      std::optional<TranscriptTimestampLevel> level) {
  auto transcript = transcribe_samples(model, audio, TranscriptionOptions{level});
  if (!transcript) {
    ADD_FAILURE() << transcript.error().text();
    return {};
  }
  return std::move(*transcript);
}

class Transcription : public ::testing::Test {
 protected:
  // The model is loaded once for all tests of the fixture and passed on as const. A test that
  // needs another variant has to load its own.
  static void SetUpTestSuite() { model_ = new SpeechModel(load("base")); }
  static void TearDownTestSuite() {
    delete model_;
    model_ = nullptr;
  }
  static SpeechModel* model_;
};
SpeechModel* Transcription::model_ = nullptr;

TEST_F(Transcription, TokenLevelIsTheDefault) {
  // Frames 4 to 7 have the means 0.01, 0.03, 0.02 and 0.04, which pick tokens 1, 3, 2 and 4: "
  // hello", ",", " world", ".". Frame 4 starts at 0.32 s, so after the shift " hello" runs from
  // about 0.07 to 0.15 s.
  const Transcript transcript = transcribe(*model_, hello_world_audio(), std::nullopt);
  EXPECT_EQ(transcript.text, "hello, world.");
  ASSERT_TRUE(transcript.segments);
  EXPECT_THAT(*transcript.segments,
              ElementsAre(segment(" hello", shifted(frame_seconds(4)), shifted(frame_seconds(5))),
                          segment(",", shifted(frame_seconds(5)), shifted(frame_seconds(6))),
                          segment(" world", shifted(frame_seconds(6)), shifted(frame_seconds(7))),
                          segment(".", shifted(frame_seconds(7)), shifted(frame_seconds(7) + 0.05F))));
}

TEST_F(Transcription, WordLevel) {
  const Transcript transcript = transcribe(*model_, hello_world_audio(), TranscriptTimestampLevel::word);
  EXPECT_EQ(transcript.text, "hello, world.");
  // "hello," takes in the comma from frame 5 and so ends at the start of frame 6, about 0.23 s.
  EXPECT_THAT(transcript.segments.value(),
              ElementsAre(segment("hello,", shifted(frame_seconds(4)), shifted(frame_seconds(6))),
                          segment("world.", shifted(frame_seconds(6)), shifted(frame_seconds(7) + 0.05F))));
}

TEST_F(Transcription, SegmentLevel) {
  const Transcript transcript = transcribe(*model_, hello_world_audio(), TranscriptTimestampLevel::segment);
  // The shift is written out here instead of calling the engine's own function, so the expected
  // times, about 0.07 and 0.36 s, do not depend on it. No clamping is needed, as frame 4 starts
  // after 0.25 s.
  EXPECT_THAT(transcript.segments.value(),
              ElementsAre(segment("hello, world.", 4 * 0.08F - 0.25F, 7 * 0.08F + 0.05F - 0.25F)));
}

TEST_F(Transcription, RepeatedTokensOnConsecutiveFramesAndCyrillic) {
  // Token 7 is asked for on frames 6 and 7 and must come out twice: repeats on neighbouring frames
  // are not merged. Frame 8 is silent and emits nothing, so the word from frame 7 is extended by
  // the "!" on frame 9 and ends 0.05 s after that frame's start.
  const auto audio = testing::audio_with_frames({{5, 0.06F}, {6, 0.07F}, {7, 0.07F}, {9, 0.08F}}, 12000);
  const Transcript transcript = transcribe(*model_, audio, TranscriptTimestampLevel::word);
  EXPECT_EQ(transcript.text, "\u043f\u0440\u0438\u0432\u0435\u0442 \u043c\u0438\u0440 \u043c\u0438\u0440!");
  EXPECT_THAT(transcript.segments.value(),
              ElementsAre(segment("\u043f\u0440\u0438\u0432\u0435\u0442", shifted(frame_seconds(5)),
                                  shifted(frame_seconds(6))),
                          segment("\u043c\u0438\u0440", shifted(frame_seconds(6)), shifted(frame_seconds(7))),
                          segment("\u043c\u0438\u0440!", shifted(frame_seconds(7)),
                                  shifted(frame_seconds(9) + 0.05F))));
}

TEST_F(Transcription, EmptyInputIsStillRunAndGivesNothing) {
  for (auto level : {TranscriptTimestampLevel::token, TranscriptTimestampLevel::segment}) {
    auto transcript = transcribe_samples(*model_, {}, TranscriptionOptions{level});
    ASSERT_TRUE(transcript) << transcript.error().text();
    EXPECT_EQ(transcript->text, "");
    // The list has to be there and be empty; an absent list would mean something else to a caller.
    ASSERT_TRUE(transcript->segments);
    EXPECT_THAT(*transcript->segments, IsEmpty());
  }
}

TEST_F(Transcription, ModelIsReusableAcrossCalls) {
  // Equal text in each round shows that no decoder state or last token carries over from one call
  // to the next.
  for (int round = 0; round < 3; ++round) {
    EXPECT_EQ(transcribe(*model_, hello_world_audio(), TranscriptTimestampLevel::segment).text, "hello, world.");
  }
}

TEST(GreedyDecodingWithTheGraph, ChainStopsAtTenPerFrameAndFeedsTheLastTokenBack) {
  // The chain joint emits targets + 1 (1 after the blank) and the blank after
  // 12, whatever the audio says.
  const SpeechModel model = load("chain");
  FrameMatrix frames{3, 3, std::vector<float>(9, 0.0F)};
  // Rows follow one another, three values per frame, so t * 3 + 1 is the middle value of frame t.
  // The chain joint ignores the values.
  for (std::size_t t = 0; t < 3; ++t) frames.values[t * 3 + 1] = static_cast<float>(t);
  auto decoded = decode_transducer_greedy(model, frames, 3);
  ASSERT_TRUE(decoded) << decoded.error().text();
  EXPECT_EQ(decoded->tokens, (std::vector<std::int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
  // Frame 0 is cut off at ten tokens. Frame 1 goes on with 11 and 12, so the last token outlives
  // the change of frame, and then gets the blank. Frame 2 adds nothing: the token fed back is
  // still 12, whereas feeding back the blank would restart the chain at 1.
  EXPECT_EQ(decoded->frames, (std::vector<std::size_t>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1}));

  // The same chain through the whole pipeline: each of the twelve tokens appears once, in id
  // order, whatever words the audio stands for.
  auto transcript = transcribe_samples(model, hello_world_audio(), {});
  ASSERT_TRUE(transcript);
  EXPECT_EQ(transcript->text, "hello world,. no \u043f\u0440\u0438\u0432\u0435\u0442 \u043c\u0438\u0440! a bc");
}

struct SuccessCase {
  const char* variant;
  const char* text;
};

class TranscriptionVariant : public ::testing::TestWithParam<SuccessCase> {};

TEST_P(TranscriptionVariant, GivesTheText) {
  const SpeechModel model = load(GetParam().variant);
  EXPECT_EQ(transcribe(model, hello_world_audio(), TranscriptTimestampLevel::segment).text, GetParam().text);
}

// The variant is both the folder to load and the name of the test. A negative length still gives
// the full text, while a length of zero gives none, so the two must not be treated alike.
INSTANTIATE_TEST_SUITE_P(
    Models, TranscriptionVariant,
    ::testing::Values(SuccessCase{"batch2", "hello, world."},          // only the first batch item counts
                      SuccessCase{"long_lengths", "hello, world."},    // lengths past the frames are clamped
                      SuccessCase{"negative_lengths", "hello, world."},
                      SuccessCase{"zero_lengths", ""},                 // no valid frame, no step
                      SuccessCase{"vocab10", "hello, world."}),        // the graph's blank id 15 is past the list
    [](const auto& test_case) { return std::string(test_case.param.variant); });

struct FailureCase {
  const char* variant;
  const char* text;  // the whole error text, or its start for the runtime's own messages
  bool exact;
};

class TranscriptionFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(TranscriptionFailure, EndsWithAnInferenceError) {
  // These variants all have to load; what is wrong with them may only show once audio is run
  // through the graphs.
  const SpeechModel model = load(GetParam().variant);
  auto transcript = transcribe_samples(model, hello_world_audio(), TranscriptionOptions{});
  ASSERT_FALSE(transcript);
  EXPECT_EQ(transcript.error().kind, SpeechEngineErrorKind::inference);
  if (GetParam().exact) {
    EXPECT_EQ(transcript.error().text(), GetParam().text);
  } else {
    EXPECT_THAT(transcript.error().text(), StartsWith(GetParam().text));
  }
  // The model stays usable: the same audio fails the same way again.
  auto again = transcribe_samples(model, hello_world_audio(), TranscriptionOptions{});
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().text(), transcript.error().text());
}

// The engine's own messages are matched whole, including the name of the value at fault, so
// changing their wording means changing this table. Where exact is false only the start is fixed
// and the rest may vary.
INSTANTIATE_TEST_SUITE_P(
    Models, TranscriptionFailure,
    ::testing::Values(
        FailureCase{"preprocessor_missing_features", "inference error: Missing output: features", true},
        FailureCase{"preprocessor_missing_lens", "inference error: Missing output: features_lens", true},
        FailureCase{"encoder_missing_outputs", "inference error: Missing output: outputs", true},
        FailureCase{"encoder_missing_lengths", "inference error: Missing output: encoded_lengths", true},
        FailureCase{"no_state1", "inference error: Missing input: input_states_1", true},
        FailureCase{"no_state2", "inference error: Missing input: input_states_2", true},
        FailureCase{"state1_sequence", "inference error: Failed to get tensor shape for input_states_1", true},
        FailureCase{"logits", "inference error: Missing output: outputs", true},
        FailureCase{"missing_state_out1", "inference error: Missing output: output_states_1", true},
        FailureCase{"missing_state_out2", "inference error: Missing output: output_states_2", true},
        FailureCase{"state_rank2", "inference error: Incompatible shape: output_states_1 has 2 axes, expected 3",
                    true},
        FailureCase{"batch0", "inference error: No transcription result returned", true},
        FailureCase{"int64_scores", "inference error: Unexpected element type of outputs: int64 (expected float32)",
                    true},
        FailureCase{"encoder_rank2", "inference error: Malformed output: the encoder's outputs have 2 axes", false},
        FailureCase{"dynamic_state", "inference error: Unsupported declared shape of input_states_1", false},
        FailureCase{"empty_batch", "inference error: Malformed output: outputs has no batch item", true},
        FailureCase{"runtime_failure", "inference error: ", false}),
    [](const auto& test_case) { return std::string(test_case.param.variant); });

TEST(TranscriptionFailureText, RuntimeFailureCarriesTheRuntimesMessage) {
  const SpeechModel model = load("runtime_failure");
  auto transcript = transcribe_samples(model, hello_world_audio(), TranscriptionOptions{});
  ASSERT_FALSE(transcript);
  // The table above checks only the prefix for this variant, which an empty message would also
  // satisfy. Here the message itself must have content and name the operation that failed.
  EXPECT_GT(transcript.error().message.size(), 10U);
  EXPECT_THAT(transcript.error().message, HasSubstr("Reshape"));
}

}  // namespace
}  // namespace velutrin::speech
