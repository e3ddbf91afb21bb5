// The joint network as the decoder_joint graph runs it, one graph run per
// decoding step. The input tensors are views over buffers kept for the whole
// utterance, so a step allocates nothing of the engine's own.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "common/result.h"
#include "speech/decoder_arrays.h"
#include "speech/greedy_decoder.h"
#include "speech/onnx_session.h"

namespace velutrin::speech {

// Zero states shaped like the graph's declared "input_states_1" and
// "input_states_2": [first, 1, third]. Both sizes must be fixed numbers.
[[nodiscard]] Result<DecoderStates> initial_decoder_states(const InferenceSession& decoder_joint);

class SessionJointNetwork final : public JointNetwork {
 public:
  explicit SessionJointNetwork(const InferenceSession& decoder_joint);
  SessionJointNetwork(const SessionJointNetwork&) = delete;
  SessionJointNetwork& operator=(const SessionJointNetwork&) = delete;

  Result<JointStep> step(std::span<const float> frame, std::int32_t target, const DecoderStates& states) override;

 private:
  // A tensor over one state buffer, rebuilt only when the buffer or its
  // shape changes.
  struct StateInput {
    TensorValue value;
    const float* data = nullptr;
    std::array<std::int64_t, 3> dims{};
  };
  Status bind_state(StateInput& input, const StateTensor& state);

  const InferenceSession& session_;
  std::vector<float> frame_;
  std::vector<std::int32_t> target_{0};
  std::vector<std::int32_t> target_length_{1};
  TensorValue frame_value_;
  TensorValue target_value_;
  TensorValue target_length_value_;
  std::array<StateInput, 2> state_inputs_;
  std::array<TensorValue, 3> outputs_;
  DecoderStates proposed_;
};

}  // namespace velutrin::speech
