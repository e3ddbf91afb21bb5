/*
 * Tests greedy_decode with a joint network that answers from a script, and best_token with fixed
 * and random scores. Each scripted step returns scores and marked states, and the network records
 * the frame, target and states it was given. Tests then compare both the decoded tokens and that
 * record, so a wrong frame row, a stale target or states kept from a blank step show up as a
 * mismatch.
 */
#include "speech/greedy_decoder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <random>
#include <vector>

namespace velutrin::speech {
namespace {

using ::testing::ElementsAre;
using ::testing::Optional;

// The blank is the last of the ids 0 to 15, so it lies within the vocabulary and can still be
// chosen.
constexpr std::int32_t kBlank = 15;
constexpr std::size_t kVocabSize = 16;

// Frame t of the test matrix is {t, 100 + t}, so a step can tell its frame.
FrameMatrix frames(std::size_t count) {
  FrameMatrix matrix{count, 2, {}};
  for (std::size_t t = 0; t < count; ++t) {
    // Values lie frame by frame: frames(2) holds 0, 100, 1, 101.
    matrix.values.push_back(static_cast<float>(t));
    matrix.values.push_back(100.0F + static_cast<float>(t));
  }
  return matrix;
}

DecoderStates states_marked(float mark) {
  DecoderStates states{StateTensor::zeros(2, 1, 3), StateTensor::zeros(2, 1, 3)};
  // Six is 2 * 1 * 3, the size of each tensor. The opposite signs make swapped tensors compare
  // unequal for a mark other than zero.
  states.first.values.assign(6, mark);
  states.second.values.assign(6, -mark);
  return states;
}

// The 1 is the single highest score, so a greedy choice must give id, which has to be below size.
std::vector<float> one_hot(std::size_t id, std::size_t size = kVocabSize) {
  std::vector<float> scores(size, 0.0F);
  scores[id] = 1.0F;
  return scores;
}

// A joint network that answers from a script and remembers what it was asked.
class ScriptedJoint : public JointNetwork {
 public:
  struct Reply {
    std::vector<float> scores;
    DecoderStates states;
  };
  // The states are a copy, so what the decoder does to its own states later cannot change the
  // record.
  struct Call {
    std::size_t frame;
    std::int32_t target;
    DecoderStates states;
  };
  using Script = std::function<Result<Reply>(std::size_t call, std::size_t frame, std::int32_t target)>;

  explicit ScriptedJoint(Script script) : script_(std::move(script)) {}

  Result<JointStep> step(std::span<const float> frame, std::int32_t target, const DecoderStates& states) override {
    EXPECT_EQ(frame.size(), 2U);
    EXPECT_EQ(frame[1], 100.0F + frame[0]) << "a frame row must be one frame's values";
    const auto frame_index = static_cast<std::size_t>(frame[0]);
    calls.push_back({frame_index, target, states});
    // The call is already recorded, so the size less one is its index, 0 for the first step.
    auto reply = script_(calls.size() - 1, frame_index, target);
    if (!reply) return fail(reply.error());
    last_ = std::move(*reply);
    // The step points at last_.states, which the next call overwrites. The decoder has to take
    // over states it wants to keep before it steps again.
    return JointStep{last_.scores, &last_.states};
  }

  std::vector<Call> calls;

 private:
  Script script_;
  Reply last_;
};

TEST(GreedyDecode, WorkedExampleEmitsTwoTokensOnTheFirstFrame) {
  // Steps 0 and 1 emit 7 and 12 on frame 0, the blank of step 2 moves on to frame 1, and the blank
  // of step 3 ends the decoding. A fifth step would make at() throw.
  const std::vector<std::size_t> answers = {7, 12, kBlank, kBlank};
  ScriptedJoint joint([&](std::size_t call, std::size_t, std::int32_t) -> Result<ScriptedJoint::Reply> {
    // Reply n carries the mark n + 1, which leaves 0 to stand for the initial states alone.
    return ScriptedJoint::Reply{one_hot(answers.at(call)), states_marked(static_cast<float>(call + 1))};
  });
  auto decoded = greedy_decode(joint, frames(2), 2, states_marked(0.0F), kBlank, kVocabSize);
  ASSERT_TRUE(decoded) << decoded.error();
  EXPECT_THAT(decoded->tokens, ElementsAre(7, 12));
  EXPECT_THAT(decoded->frames, ElementsAre(0U, 0U));
  ASSERT_EQ(joint.calls.size(), 4U);
  // The first step asks with the blank, every later one with the last token.
  EXPECT_EQ(joint.calls[0].target, kBlank);
  EXPECT_EQ(joint.calls[1].target, 7);
  EXPECT_EQ(joint.calls[2].target, 12);
  EXPECT_EQ(joint.calls[3].target, 12);
  EXPECT_EQ(joint.calls[2].frame, 0U);
  EXPECT_EQ(joint.calls[3].frame, 1U);
  // A token adopts its step's states; a blank step's states are dropped, so
  // the step after it sees the states of the last token again.
  EXPECT_EQ(joint.calls[0].states, states_marked(0.0F));
  EXPECT_EQ(joint.calls[1].states, states_marked(1.0F));
  EXPECT_EQ(joint.calls[2].states, states_marked(2.0F));
  EXPECT_EQ(joint.calls[3].states, states_marked(2.0F));
}

TEST(GreedyDecode, TwoBlankStepsInARowSeeTheSameStates) {
  ScriptedJoint joint([](std::size_t call, std::size_t, std::int32_t) -> Result<ScriptedJoint::Reply> {
    // The marks 50, 51 and 52 differ from the initial 4, so adopting the states of any blank step
    // would be noticed.
    return ScriptedJoint::Reply{one_hot(kBlank), states_marked(static_cast<float>(call + 50))};
  });
  auto decoded = greedy_decode(joint, frames(3), 3, states_marked(4.0F), kBlank, kVocabSize);
  ASSERT_TRUE(decoded);
  EXPECT_TRUE(decoded->tokens.empty());
  ASSERT_EQ(joint.calls.size(), 3U);
  for (const auto& call : joint.calls) EXPECT_EQ(call.states, states_marked(4.0F));
}

TEST(GreedyDecode, StopsAtTenTokensOnAFrameAndGoesOn) {
  // Never the blank on frame 0; on frame 1 one token, then the blank.
  ScriptedJoint joint([](std::size_t, std::size_t frame, std::int32_t target) -> Result<ScriptedJoint::Reply> {
    // Id 3 wins however often frame 0 is asked, so only the limit of ten tokens can move the
    // decoder on.
    if (frame == 0) return ScriptedJoint::Reply{one_hot(3), states_marked(1.0F)};
    // The first step on frame 1 arrives with target 3 and gets 4; the next arrives with target 4
    // and gets the blank.
    return ScriptedJoint::Reply{one_hot(target == 4 ? kBlank : 4), states_marked(2.0F)};
  });
  auto decoded = greedy_decode(joint, frames(2), 2, states_marked(0.0F), kBlank, kVocabSize);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->tokens, (std::vector<std::int32_t>{3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 4}));
  EXPECT_EQ(decoded->frames, (std::vector<std::size_t>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}));
  // Ten steps on frame 0 without a blank step, two on frame 1.
  EXPECT_EQ(joint.calls.size(), 12U);
  EXPECT_EQ(joint.calls[10].frame, 1U);
  // Reaching the limit does not reset the target: the last token of frame 0 is carried into frame
  // 1.
  EXPECT_EQ(joint.calls[10].target, 3);
}

TEST(GreedyDecode, NoValidFrameRunsNoStep) {
  ScriptedJoint joint([](std::size_t, std::size_t, std::int32_t) -> Result<ScriptedJoint::Reply> {
    ADD_FAILURE() << "no step expected";
    return fail("unexpected");
  });
  // The matrix has four frames, so it is the valid count of 0 that keeps the loop from starting.
  auto decoded = greedy_decode(joint, frames(4), 0, states_marked(0.0F), kBlank, kVocabSize);
  ASSERT_TRUE(decoded);
  EXPECT_TRUE(decoded->tokens.empty());
}

TEST(GreedyDecode, MoreValidFramesThanFramesStopsAtTheLastFrame) {
  ScriptedJoint joint([](std::size_t, std::size_t, std::int32_t) -> Result<ScriptedJoint::Reply> {
    return ScriptedJoint::Reply{one_hot(kBlank), states_marked(0.0F)};
  });
  // The valid count is capped by the matrix's three rows; otherwise the decoder would read past
  // its values.
  auto decoded = greedy_decode(joint, frames(3), 1000, states_marked(0.0F), kBlank, kVocabSize);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(joint.calls.size(), 3U);
}

TEST(GreedyDecode, EmptyScoresCountAsBlank) {
  ScriptedJoint joint([](std::size_t, std::size_t, std::int32_t) -> Result<ScriptedJoint::Reply> {
    return ScriptedJoint::Reply{{}, states_marked(9.0F)};
  });
  auto decoded = greedy_decode(joint, frames(2), 2, states_marked(0.0F), kBlank, kVocabSize);
  ASSERT_TRUE(decoded);
  EXPECT_TRUE(decoded->tokens.empty());
  // One step for each frame: empty scores end the frame as a blank does, and are not taken as an
  // error.
  EXPECT_EQ(joint.calls.size(), 2U);
}

TEST(GreedyDecode, ScoresPastTheVocabularyAreNeverChosen) {
  ScriptedJoint joint([](std::size_t call, std::size_t, std::int32_t) -> Result<ScriptedJoint::Reply> {
    // Twenty scores against a vocabulary of 16 leave the ids 16 to 19 out of the choice.
    std::vector<float> scores(20, 0.0F);
    scores[2] = 1.0F;
    scores[19] = 1000.0F;  // past the vocabulary: ignored however high
    // From the second step the blank's 5 beats the 1 of token 2. Without it, token 2 would be
    // emitted until the frame's limit.
    if (call > 0) scores[kBlank] = 5.0F;
    return ScriptedJoint::Reply{scores, states_marked(1.0F)};
  });
  auto decoded = greedy_decode(joint, frames(1), 1, states_marked(0.0F), kBlank, kVocabSize);
  ASSERT_TRUE(decoded);
  EXPECT_THAT(decoded->tokens, ElementsAre(2));
}

TEST(GreedyDecode, StepFailureEndsDecoding) {
  ScriptedJoint joint([](std::size_t call, std::size_t, std::int32_t) -> Result<ScriptedJoint::Reply> {
    // The first step has already emitted token 1 by now. The result holds the error alone, not the
    // tokens gathered so far.
    if (call == 1) return fail("Missing output: outputs");
    return ScriptedJoint::Reply{one_hot(1), states_marked(1.0F)};
  });
  auto decoded = greedy_decode(joint, frames(2), 2, states_marked(0.0F), kBlank, kVocabSize);
  ASSERT_FALSE(decoded);
  EXPECT_EQ(decoded.error(), "Missing output: outputs");
}

// best is empty when there is nothing to compare, either for lack of scores or because vocab_size
// is 0.
struct BestCase {
  std::vector<float> scores;
  std::size_t vocab_size;
  std::optional<std::size_t> best;
};

class BestToken : public ::testing::TestWithParam<BestCase> {};

TEST_P(BestToken, PicksTheLaterOfEqualScoresWithinTheVocabulary) {
  EXPECT_EQ(best_token(GetParam().scores, GetParam().vocab_size), GetParam().best);
}

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// A NaN wipes out what came before it. In the row starting with 9, the NaN at index 9 replaces the
// 9, the 1 at index 10 replaces the NaN, and the 2 at index 11 wins. The two long rows with sevens
// at 1, 11 and 17 differ only in the limit: 32 admits index 17, while 17 stops short of it and
// leaves 11.
INSTANTIATE_TEST_SUITE_P(
    Scores, BestToken,
    ::testing::Values(BestCase{{1.0F, 3.0F, 3.0F, 2.0F}, 16, 2},    // ties go to the later index
                      BestCase{{0.0F, 0.0F, 0.0F}, 16, 2},
                      BestCase{{5.0F, kNaN, 1.0F}, 16, 2},          // NaN replaces, and is never beaten
                      BestCase{{3.0F, 1.0F, kNaN}, 16, 2},
                      BestCase{{kNaN, 5.0F}, 16, 1},
                      BestCase{{0.0F, 0.0F, 9.0F, 0.0F}, 2, 1},     // only the first vocab_size count
                      BestCase{{4.0F}, 16, 0},
                      BestCase{{}, 16, std::nullopt},
                      BestCase{{1.0F, 2.0F}, 0, std::nullopt},
                      // Longer than one pass of the running maxima, with the
                      // equal highest scores in different lanes and the tail.
                      BestCase{{0, 7, 1, 2, 3, 4, 5, 6, 1, 2, 3, 7, 0, 0, 0, 0, 0, 7, 1}, 32, 17},
                      BestCase{{0, 7, 1, 2, 3, 4, 5, 6, 1, 2, 3, 7, 0, 0, 0, 0, 0, 7, 1}, 17, 11},
                      BestCase{{-0.0F, 0, 0, 0, 0, 0, 0, 0, 0, 0, -0.0F, -1}, 16, 10},  // -0 equals +0
                      BestCase{{9, 1, 1, 1, 1, 1, 1, 1, 1, kNaN, 1, 2, 1, 1, 1, 1, 1, 1}, 32, 11},  // after the last NaN
                      BestCase{{-kInf, -kInf, -kInf, -kInf, -kInf, -kInf, -kInf, -kInf, -kInf}, 16, 8}));

// Against the rule itself, on scores with many ties, signed zeros, NaNs and
// infinities, at lengths around the width of the running maxima.
TEST(BestTokenRule, AgreesWithTheOneByOneComparison) {
  // The fixed seed gives the same scores on each run, so the round number in a failure is enough
  // to find the case again.
  std::mt19937 random(11);
  const std::array<float, 7> pool = {0.0F, -0.0F, 1.0F, 2.0F, kInf, -kInf, kNaN};
  for (int round = 0; round < 2000; ++round) {
    // Lengths run from 0 to 39 and the vocabulary below from 0 to 47, so either one can be the
    // shorter, or zero.
    std::vector<float> scores(random() % 40);
    const bool with_nan = round % 4 == 0;
    // NaN is last in the pool, so drawing from one entry fewer leaves it out. That keeps three
    // rounds in four free of NaN, where ties and infinities decide.
    for (float& score : scores) score = pool[random() % (with_nan ? pool.size() : pool.size() - 1)];
    const std::size_t vocab_size = random() % 48;
    std::optional<std::size_t> expected;
    const std::size_t compared = std::min(scores.size(), vocab_size);
    if (compared > 0) {
      std::size_t best = 0;
      for (std::size_t index = 1; index < compared; ++index) {
        // Written as "not less" on purpose. Equal scores move on to the later index, and since any
        // comparison with NaN is false, a NaN both replaces the best and is replaced by its
        // successor: 5, NaN, 1 ends at index 2. Using >= instead would change the NaN cases.
        if (!(scores[index] < scores[best])) best = index;
      }
      expected = best;
    }
    ASSERT_EQ(best_token(scores, vocab_size), expected) << "round " << round;
  }
}

}  // namespace
}  // namespace velutrin::speech
