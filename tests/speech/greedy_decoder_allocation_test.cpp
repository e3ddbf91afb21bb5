// The decoding loop must not allocate per step: a long utterance runs
// thousands of steps. Counts every allocation of this thread while armed.
#include <gtest/gtest.h>

#include <vector>

#include "allocation_counter.h"
#include "speech/greedy_decoder.h"

namespace velutrin::speech {
namespace {

constexpr std::int32_t kBlank = 1024;

// Answers a token on even frames (once) and the blank otherwise, from
// buffers made up front.
class PreparedJoint final : public JointNetwork {
 public:
  explicit PreparedJoint(bool emit_tokens)
      : emit_tokens_(emit_tokens),
        token_(1025, 0.0F),
        blank_(1025, 0.0F),
        states_{StateTensor::zeros(2, 1, 640), StateTensor::zeros(2, 1, 640)} {
    token_[7] = 1.0F;
    blank_[kBlank] = 1.0F;
  }

  Result<JointStep> step(std::span<const float> frame, std::int32_t, const DecoderStates&) override {
    const auto index = static_cast<std::size_t>(frame[0]);
    const bool emit = emit_tokens_ && index % 2 == 0 && index != last_emitted_frame_;
    if (emit) last_emitted_frame_ = index;
    return JointStep{emit ? token_ : blank_, &states_};
  }

 private:
  bool emit_tokens_;
  std::size_t last_emitted_frame_ = static_cast<std::size_t>(-1);
  std::vector<float> token_;
  std::vector<float> blank_;
  DecoderStates states_;
};

std::size_t allocations_while_decoding(bool emit_tokens, std::size_t frame_count) {
  FrameMatrix frames{frame_count, 4, std::vector<float>(frame_count * 4, 0.0F)};
  for (std::size_t t = 0; t < frame_count; ++t) frames.values[t * 4] = static_cast<float>(t);
  PreparedJoint joint(emit_tokens);
  DecoderStates states{StateTensor::zeros(2, 1, 640), StateTensor::zeros(2, 1, 640)};
  testing::AllocationCounter::start();
  auto decoded = greedy_decode(joint, frames, frame_count, std::move(states), kBlank, 1025);
  const std::size_t allocations = testing::AllocationCounter::stop();
  EXPECT_TRUE(decoded);
  if (emit_tokens) {
    EXPECT_EQ(decoded->tokens.size(), frame_count / 2);
  }
  return allocations;
}

TEST(GreedyDecodeAllocations, BlankStepsAllocateNothing) { EXPECT_EQ(allocations_while_decoding(false, 2000), 0U); }

TEST(GreedyDecodeAllocations, TokenStepsOnlyGrowTheTokenLists) {
  // 3000 steps, 1000 tokens: the two result lists double a few times; the
  // adopted states reuse their buffers.
  const std::size_t counted = allocations_while_decoding(true, 2000);
  EXPECT_GT(counted, 0U) << "the count must see the lists grow";
  EXPECT_LE(counted, 40U);
}

}  // namespace
}  // namespace velutrin::speech
