// A decoding step on a real graph allocates nothing of the engine's own: the
// input tensors, the output reads and the proposed states reuse what the
// first step made. Allocations inside the runtime's Run are its own (the
// memory arena is off by design) and are not counted.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "allocation_counter.h"
#include "speech/session_joint_network.h"
#include "speech/speech_model.h"
#include "speech_test_models.h"

namespace velutrin::speech {
namespace {

class PauseCountingDuringRuns final : public RunObserver {
 public:
  void run_started() override { testing::AllocationCounter::pause(); }
  void run_finished() override { testing::AllocationCounter::resume(); }
};

TEST(SessionJointNetworkAllocations, StepsAfterTheFirstAllocateNothingOutsideTheRuntime) {
  auto model = load_parakeet_model(testing::model_folder("base"), SpeechModelPrecision::int8);
  ASSERT_TRUE(model) << model.error().text();
  PauseCountingDuringRuns pause;
  model->decoder_joint.observe_runs(&pause);
  auto states = initial_decoder_states(model->decoder_joint);
  ASSERT_TRUE(states) << states.error();
  SessionJointNetwork joint(model->decoder_joint);
  // Frames that ask for token 5, then for nothing.
  const std::array<std::array<float, 3>, 2> frames = {{{0.05F, 0.0F, 1.0F}, {0.0F, 1.0F, 1.0F}}};

  auto first = joint.step(frames[0], model->blank_idx, *states);
  ASSERT_TRUE(first) << first.error();

  testing::AllocationCounter::start();
  std::size_t failures = 0;
  for (std::size_t step = 0; step < 200; ++step) {
    const auto target = step % 2 == 0 ? model->blank_idx : 5;
    auto result = joint.step(frames[step % 2], target, *states);
    if (!result) {
      ++failures;
      break;
    }
    // Adopting the proposed states, as the decoding loop does on a token.
    states->first.assign(result->states->first.dims, result->states->first.values);
    states->second.assign(result->states->second.dims, result->states->second.values);
  }
  const std::size_t allocations = testing::AllocationCounter::stop();
  model->decoder_joint.observe_runs(nullptr);

  EXPECT_EQ(failures, 0U);
  EXPECT_EQ(allocations, 0U);
}

}  // namespace
}  // namespace velutrin::speech
