#include "speech/decoder_arrays.h"

#include <algorithm>

namespace velutrin::speech {

FrameMatrix FrameMatrix::from_batch_width_frames(std::span<const float> tensor, std::size_t item, std::size_t width,
                                                 std::size_t frames) {
  FrameMatrix matrix;
  matrix.frames = frames;
  matrix.width = width;
  matrix.values.resize(frames * width);
  const std::span<const float> block = tensor.subspan(item * width * frames, width * frames);
  // Swapped in tiles: one dimension at a time down all frames writes each
  // value a row (4 KiB at real width) away from the last, and for a long
  // utterance that took longer than all the decoding steps' own work.
  constexpr std::size_t kTile = 32;
  for (std::size_t d0 = 0; d0 < width; d0 += kTile) {
    const std::size_t d1 = std::min(width, d0 + kTile);
    for (std::size_t t0 = 0; t0 < frames; t0 += kTile) {
      const std::size_t t1 = std::min(frames, t0 + kTile);
      for (std::size_t t = t0; t < t1; ++t) {
        float* target = matrix.values.data() + t * width;
        for (std::size_t d = d0; d < d1; ++d) target[d] = block[d * frames + t];
      }
    }
  }
  return matrix;
}

StateTensor StateTensor::zeros(std::int64_t first, std::int64_t second, std::int64_t third) {
  StateTensor state;
  state.dims = {first, second, third};
  state.values.assign(static_cast<std::size_t>(first * second * third), 0.0F);
  return state;
}

void StateTensor::assign(std::span<const std::int64_t, 3> shape, std::span<const float> data) {
  std::ranges::copy(shape, dims.begin());
  values.assign(data.begin(), data.end());
}

}  // namespace velutrin::speech
