/*
 * Fills a flat tensor with its own indices, builds the matrix of one batch item from it and checks
 * that each element came from the right place.
 */
#include "speech/decoder_arrays.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

namespace velutrin::speech {
namespace {

struct MatrixCase {
  std::size_t batch;
  std::size_t item;
  std::size_t width;
  std::size_t frames;
};

class FrameMatrixFromEncoder : public ::testing::TestWithParam<MatrixCase> {};

// Every value lands at [frame][dimension] of its own batch item, whatever the
// sizes: smaller than the swap's tiles, exact multiples of them, and ragged.
TEST_P(FrameMatrixFromEncoder, SwapsDimensionsAndFramesOfItsItem) {
  const MatrixCase c = GetParam();
  std::vector<float> tensor(c.batch * c.width * c.frames);
  // The largest case has 2 * 70 * 45 = 6300 values, which float holds exactly.
  for (std::size_t i = 0; i < tensor.size(); ++i) tensor[i] = static_cast<float>(i);

  const FrameMatrix matrix = FrameMatrix::from_batch_width_frames(tensor, c.item, c.width, c.frames);

  ASSERT_EQ(matrix.frames, c.frames);
  ASSERT_EQ(matrix.width, c.width);
  ASSERT_EQ(matrix.values.size(), c.width * c.frames);
  for (std::size_t t = 0; t < c.frames; ++t) {
    for (std::size_t d = 0; d < c.width; ++d) {
      // For item 1 of the 70 by 45 case, frame 2 and dimension 3 come from (1 * 70 + 3) * 45 + 2 =
      // 3287.
      ASSERT_EQ(matrix.row(t)[d], tensor[(c.item * c.width + d) * c.frames + t]) << "frame " << t << ", dim " << d;
    }
  }
}

// The last case has no frames, so only the sizes are checked.
INSTANTIATE_TEST_SUITE_P(Sizes, FrameMatrixFromEncoder,
                         ::testing::Values(MatrixCase{1, 0, 3, 5}, MatrixCase{1, 0, 64, 32},
                                           MatrixCase{2, 1, 70, 45}, MatrixCase{1, 0, 1, 100},
                                           MatrixCase{1, 0, 100, 1}, MatrixCase{1, 0, 8, 0}));

}  // namespace
}  // namespace velutrin::speech
