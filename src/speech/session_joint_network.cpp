/*
 * Runs the decoder_joint graph for one decoding step at a time, turning an encoder frame, a target
 * token and a pair of states into scores and the states that follow. A decode starts from the zero
 * states of initial_decoder_states, whose sizes come from the graph's declaration; step then fills
 * member buffers that the input tensors view, runs the session and checks its outputs. Scores are
 * returned as a view into outputs_, and the new states through proposed_, so one object serves one
 * call at a time and each result lasts only until the next step.
 */
#include "speech/session_joint_network.h"

#include <algorithm>
#include <string>

namespace velutrin::speech {
namespace {

// Names and tensors are paired by position: the `inputs` array in step must keep this order.
constexpr std::array<const char*, 5> kInputNames = {"encoder_outputs", "targets", "target_length", "input_states_1",
                                                    "input_states_2"};
// step relies on these positions: index 0 holds the scores, 1 and 2 the first and second state.
constexpr std::array<const char*, 3> kOutputNames = {"outputs", "output_states_1", "output_states_2"};

// The middle axis is not checked, since it is set to 1 whatever the graph declares: [2, -1, 640]
// gives zeros of [2, 1, 640], while [-1, 1, 640] is refused.
Result<StateTensor> initial_state(const InferenceSession& session, const std::string& name) {
  const ValueInfo* input = session.find_input(name);
  if (input == nullptr) return fail("Missing input: " + name);
  if (!input->is_tensor) return fail("Failed to get tensor shape for " + name);
  // The state's first and last sizes must be known before the first run:
  // they size the zero state, and a guessed size would feed the graph a
  // tensor it cannot use.
  if (input->shape.size() != 3 || input->shape[0] <= 0 || input->shape[2] <= 0) {
    return fail("Unsupported declared shape of " + name + ": " + input->description() +
                " (expected three axes with fixed first and third sizes)");
  }
  return StateTensor::zeros(input->shape[0], 1, input->shape[2]);
}

// The rank check of a state output, made only after all three outputs were
// taken, as the outputs are taken before they are reshaped.
Status check_state_rank(const TensorView<float>& state, const char* name) {
  if (state.shape.rank == 3) return ok();
  return fail("Incompatible shape: " + std::string(name) + " has " + std::to_string(state.shape.rank) +
              " axes, expected 3");
}

}  // namespace

Result<DecoderStates> initial_decoder_states(const InferenceSession& decoder_joint) {
  auto first = initial_state(decoder_joint, "input_states_1");
  if (!first) return fail(first.error());
  auto second = initial_state(decoder_joint, "input_states_2");
  if (!second) return fail(second.error());
  return DecoderStates{std::move(*first), std::move(*second)};
}

// Only a reference is kept, so the session must outlive this object.
SessionJointNetwork::SessionJointNetwork(const InferenceSession& decoder_joint) : session_(decoder_joint) {}

// The tensor views the state's own buffer, so new numbers in the same buffer reach the graph
// without a rebuild; a different address or shape needs a new tensor. The members change only once
// that tensor exists, so a failure leaves the old binding whole.
Status SessionJointNetwork::bind_state(StateInput& input, const StateTensor& state) {
  if (!input.value.empty() && input.data == state.values.data() && input.dims == state.dims) return ok();
  // The runtime only reads inputs; the cast serves its C signature.
  auto value = TensorValue::over(std::span<float>(const_cast<float*>(state.values.data()), state.values.size()),
                                 state.dims);
  if (!value) return fail(value.error());
  input.value = std::move(*value);
  input.data = state.values.data();
  input.dims = state.dims;
  return ok();
}

Result<JointStep> SessionJointNetwork::step(std::span<const float> frame, std::int32_t target,
                                            const DecoderStates& states) {
  // Assigning may move the buffer, so a first frame or one of another length also needs a new
  // tensor. A frame of the same length is copied into the memory the tensor already views.
  if (frame_value_.empty() || frame_.size() != frame.size()) {
    frame_.assign(frame.begin(), frame.end());
    const std::array<std::int64_t, 3> frame_shape = {1, static_cast<std::int64_t>(frame.size()), 1};
    auto value = TensorValue::over(std::span<float>(frame_), frame_shape);
    if (!value) return fail(value.error());
    frame_value_ = std::move(*value);
  } else {
    std::ranges::copy(frame, frame_.begin());
  }
  // Both tensors are built before either is stored: if the second fails, target_value_ stays empty
  // and the next step tries again.
  if (target_value_.empty()) {
    const std::array<std::int64_t, 2> target_shape = {1, 1};
    const std::array<std::int64_t, 1> length_shape = {1};
    auto target_value = TensorValue::over(std::span<std::int32_t>(target_), target_shape);
    if (!target_value) return fail(target_value.error());
    auto length_value = TensorValue::over(std::span<std::int32_t>(target_length_), length_shape);
    if (!length_value) return fail(length_value.error());
    target_value_ = std::move(*target_value);
    target_length_value_ = std::move(*length_value);
  }
  // Written in place, which is enough because target_value_ views this element.
  target_[0] = target;
  if (auto bound = bind_state(state_inputs_[0], states.first); !bound) return fail(bound.error());
  if (auto bound = bind_state(state_inputs_[1], states.second); !bound) return fail(bound.error());

  // Only outputs the graph declares are asked for; a missing one is then
  // reported by name, in the order the outputs are taken.
  std::array<const char*, 3> requested{};
  // Where each wanted output lands among the requested ones, with 3 marking one the graph lacks.
  // Without output_states_1, slot is {0, 3, 1} and count is 2.
  std::array<std::size_t, 3> slot{};
  std::size_t count = 0;
  for (std::size_t index = 0; index < kOutputNames.size(); ++index) {
    if (session_.find_output(kOutputNames[index]) != nullptr) {
      slot[index] = count;
      requested[count++] = kOutputNames[index];
    } else {
      slot[index] = kOutputNames.size();
    }
  }
  // Frees the last step's tensors, which ends the life of the scores returned then.
  for (TensorValue& output : outputs_) output.reset();
  // With nothing to request the run is skipped, and the loop below reports the first output as
  // missing.
  if (count > 0) {
    const std::array<const OrtValue*, 5> inputs = {frame_value_.get(), target_value_.get(),
                                                   target_length_value_.get(), state_inputs_[0].value.get(),
                                                   state_inputs_[1].value.get()};
    if (auto run = session_.run(kInputNames, inputs, std::span(requested.data(), count),
                                std::span(outputs_.data(), count));
        !run) {
      return fail(run.error());
    }
  }
  std::array<TensorView<float>, 3> taken;
  for (std::size_t index = 0; index < kOutputNames.size(); ++index) {
    if (slot[index] == kOutputNames.size()) return fail(std::string("Missing output: ") + kOutputNames[index]);
    auto view = outputs_[slot[index]].floats(kOutputNames[index]);
    if (!view) return fail(view.error());
    taken[index] = *view;
  }
  if (auto checked = check_state_rank(taken[1], kOutputNames[1]); !checked) return fail(checked.error());
  if (auto checked = check_state_rank(taken[2], kOutputNames[2]); !checked) return fail(checked.error());

  // The scores are the outputs with their first (batch) axis fixed at 0.
  const TensorView<float>& scores = taken[0];
  // Guards the division below: a scalar has no first axis, and an empty batch would divide by
  // zero.
  if (scores.shape.rank == 0 || scores.shape.dims[0] == 0) {
    return fail("Malformed output: outputs has no batch item");
  }
  // For a shape of [2, 5] the data holds 10 values, so per_item is 5 and the first five are
  // returned.
  const std::size_t per_item = scores.data.size() / static_cast<std::size_t>(scores.shape.dims[0]);

  // Takes the first three of the shape's eight slots, which the rank checks above have shown to be
  // the whole shape.
  proposed_.first.assign(std::span<const std::int64_t, 3>(taken[1].shape.dims.data(), 3), taken[1].data);
  proposed_.second.assign(std::span<const std::int64_t, 3>(taken[2].shape.dims.data(), 3), taken[2].data);
  return JointStep{scores.data.first(per_item), &proposed_};
}

}  // namespace velutrin::speech
