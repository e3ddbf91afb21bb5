#include "platform/secure_random.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace velutrin::platform {
namespace {

TEST(SecureRandom, FillsLargeBuffersCompletely) {
  // Larger than one getrandom call returns at once.
  std::vector<std::byte> bytes(1 << 20, std::byte{0});
  ASSERT_TRUE(fill_secure_random(bytes).has_value());
  // Each 64-byte block holds non-zero bytes (a zero block by chance is 2^-512).
  for (std::size_t block = 0; block < bytes.size(); block += 64) {
    bool any = false;
    for (std::size_t i = block; i < block + 64; ++i) any = any || bytes[i] != std::byte{0};
    ASSERT_TRUE(any) << "block at " << block;
  }
  EXPECT_TRUE(fill_secure_random({}).has_value());
}

TEST(SecureRandom, NewUuidsAreVersion4AndDistinct) {
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) {
    const auto uuid = new_random_uuid();
    ASSERT_TRUE(uuid.has_value()) << uuid.error();
    const std::string text = format_uuid(*uuid);
    ASSERT_EQ(text.size(), 36U);
    EXPECT_EQ(text[14], '4') << text;
    EXPECT_NE(std::string("89ab").find(text[19]), std::string::npos) << text;
    EXPECT_EQ(parse_uuid(text), uuid);
    seen.insert(text);
  }
  EXPECT_EQ(seen.size(), 100U);
}

}  // namespace
}  // namespace velutrin::platform
