#include "speech/greedy_decoder.h"

#include <algorithm>
#include <array>

namespace velutrin::speech {

std::optional<std::size_t> best_token(std::span<const float> scores, std::size_t vocab_size) {
  const std::size_t compared = std::min(scores.size(), vocab_size);
  if (compared == 0) return std::nullopt;
  // Without a NaN the rule picks the last index of the highest score. Eight
  // running maxima keep the pass free of a chain through one value, which
  // made this the largest part of a step outside the runtime.
  constexpr std::size_t kLanes = 8;
  std::array<float, kLanes> highest;
  highest.fill(scores[0]);
  bool any_nan = false;
  std::size_t index = 0;
  for (; index + kLanes <= compared; index += kLanes) {
    for (std::size_t lane = 0; lane < kLanes; ++lane) {
      const float score = scores[index + lane];
      any_nan |= score != score;
      highest[lane] = score > highest[lane] ? score : highest[lane];
    }
  }
  for (; index < compared; ++index) {
    const float score = scores[index];
    any_nan |= score != score;
    highest[0] = score > highest[0] ? score : highest[0];
  }
  if (!any_nan) {
    const float top = *std::ranges::max_element(highest);
    std::size_t best = compared - 1;
    while (!(scores[best] == top)) --best;
    return best;
  }
  std::size_t best = 0;
  for (std::size_t next = 1; next < compared; ++next) {
    // Written as "not smaller" on purpose: a NaN on either side replaces.
    if (!(scores[next] < scores[best])) best = next;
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
