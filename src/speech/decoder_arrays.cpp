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
  for (std::size_t d = 0; d < width; ++d) {
    const float* source = block.data() + d * frames;
    for (std::size_t t = 0; t < frames; ++t) matrix.values[t * width + d] = source[t];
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
