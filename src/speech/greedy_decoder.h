// Greedy transducer decoding: at each step the joint network either emits a
// token, which stays on the same frame, or the blank, which moves on to the
// next frame. The network sits behind JointNetwork, so the loop runs the same
// on a real graph and on a scripted table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "common/result.h"
#include "speech/decoder_arrays.h"

namespace velutrin::speech {

// At most this many tokens are emitted on one frame; then decoding moves on
// without asking for a blank.
inline constexpr std::size_t kMaxSymbolsPerFrame = 10;

struct JointStep {
  std::span<const float> scores;  // one score per token id, in id order
  const DecoderStates* states = nullptr;  // the states after this step
};

// One run of the prediction and joint networks.
class JointNetwork {
 public:
  virtual ~JointNetwork() = default;
  // `frame`: the encoded vector of the current frame; `target`: the last
  // emitted token (the blank before the first); `states`: the current states.
  // What the result points to stays valid until the next call.
  virtual Result<JointStep> step(std::span<const float> frame, std::int32_t target, const DecoderStates& states) = 0;
};

struct GreedyDecoding {
  std::vector<std::int32_t> tokens;  // emitted ids, in order
  std::vector<std::size_t> frames;   // the frame of each emitted id
};

// The index of the best score among the first min(scores, vocab_size): a later
// index wins unless its score is strictly smaller, so ties and NaN go to the
// later index. Empty when nothing is compared.
[[nodiscard]] std::optional<std::size_t> best_token(std::span<const float> scores, std::size_t vocab_size);

// Decodes the first `valid_frames` frames (never more than the matrix holds).
[[nodiscard]] Result<GreedyDecoding> greedy_decode(JointNetwork& joint, const FrameMatrix& frames,
                                                   std::size_t valid_frames, DecoderStates states,
                                                   std::int32_t blank, std::size_t vocab_size);

}  // namespace velutrin::speech
