// The engine's own arrays: the encoder's frames of one utterance and the
// recurrent states of the prediction network.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace velutrin::speech {

// Encoded frames, one row of `width` values per frame.
struct FrameMatrix {
  std::size_t frames = 0;
  std::size_t width = 0;
  std::vector<float> values;  // frames * width, row-major

  [[nodiscard]] std::span<const float> row(std::size_t frame) const {
    return std::span<const float>(values).subspan(frame * width, width);
  }

  // Batch item `item` of a [batch, width, frames] tensor, with the last two
  // axes swapped so that each frame is one row.
  [[nodiscard]] static FrameMatrix from_batch_width_frames(std::span<const float> tensor, std::size_t item,
                                                           std::size_t width, std::size_t frames);
};

// A float array of exactly three axes.
struct StateTensor {
  std::array<std::int64_t, 3> dims{};
  std::vector<float> values;

  [[nodiscard]] static StateTensor zeros(std::int64_t first, std::int64_t second, std::int64_t third);
  // Copies `data` in, reusing the buffer when it is large enough.
  void assign(std::span<const std::int64_t, 3> shape, std::span<const float> data);

  friend bool operator==(const StateTensor&, const StateTensor&) = default;
};

struct DecoderStates {
  StateTensor first;   // "input_states_1" / "output_states_1"
  StateTensor second;  // "input_states_2" / "output_states_2"

  friend bool operator==(const DecoderStates&, const DecoderStates&) = default;
};

}  // namespace velutrin::speech
