#include "speech/greedy_decoder.h"

#include <algorithm>

namespace velutrin::speech {

std::optional<std::size_t> best_token(std::span<const float> scores, std::size_t vocab_size) {
  const std::size_t compared = std::min(scores.size(), vocab_size);
  if (compared == 0) return std::nullopt;
  std::size_t best = 0;
  for (std::size_t index = 1; index < compared; ++index) {
    // Written as "not smaller" on purpose: a NaN on either side replaces.
    if (!(scores[index] < scores[best])) best = index;
  }
  return best;
}

Result<GreedyDecoding> greedy_decode(JointNetwork& joint, const FrameMatrix& frames, std::size_t valid_frames,
                                     DecoderStates states, std::int32_t blank, std::size_t vocab_size) {
  // An encoder that reports more valid frames than it produced must not make
  // the loop read past the matrix.
  const std::size_t frame_count = std::min(valid_frames, frames.frames);
  GreedyDecoding decoded;
  std::size_t t = 0;
  std::size_t symbols = 0;
  while (t < frame_count) {
    const std::int32_t target = decoded.tokens.empty() ? blank : decoded.tokens.back();
    auto step = joint.step(frames.row(t), target, states);
    if (!step) return fail(step.error());
    const auto best = best_token(step->scores, vocab_size);
    if (!best || *best == static_cast<std::size_t>(blank)) {
      // The states of a blank step are dropped; the next frame starts from
      // the states of the last emitted token.
      ++t;
      symbols = 0;
      continue;
    }
    states.first.assign(step->states->first.dims, step->states->first.values);
    states.second.assign(step->states->second.dims, step->states->second.values);
    decoded.tokens.push_back(static_cast<std::int32_t>(*best));
    decoded.frames.push_back(t);
    if (++symbols == kMaxSymbolsPerFrame) {
      ++t;
      symbols = 0;
    }
  }
  return decoded;
}

}  // namespace velutrin::speech
