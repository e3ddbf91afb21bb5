// The system's recognition engine. Where the system has none (Wine), the
// support answer says why with the system's own text, and recognition fails
// with the same text before it reads the image.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/ocr.h"

namespace velutrin::platform {
namespace {

TEST(WindowsOcr, WithoutAnEngineTheSupportAnswerGivesTheReason) {
  const auto engine = make_system_ocr_engine();
  const OcrSupport support = engine->support();
  if (support.supported) GTEST_SKIP() << "this system has a recognition engine";
  EXPECT_EQ(support.language, std::nullopt);
  ASSERT_TRUE(support.reason.has_value());
  EXPECT_FALSE(support.reason->empty());
  const std::vector<std::uint8_t> not_an_image{1, 2, 3};
  const auto result = engine->recognize(not_an_image);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), *support.reason);
}

TEST(WindowsOcr, BytesThatAreNoImageFailWithTheDecodersText) {
  const auto engine = make_system_ocr_engine();
  if (!engine->support().supported) GTEST_SKIP() << "no recognition engine on this system";
  const std::vector<std::uint8_t> not_an_image{'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'};
  const auto result = engine->recognize(not_an_image);
  ASSERT_FALSE(result);
  EXPECT_FALSE(result.error().empty());
}

}  // namespace
}  // namespace velutrin::platform
