/*
 * Checks that the system random source can fill buffers from one byte to just over a million, and
 * that new UUIDs are version 4.
 */
#include "platform/secure_random.h"

#include <gtest/gtest.h>

#include <vector>

namespace velutrin::platform {
namespace {

TEST(WindowsSecureRandom, BCryptFillsOddSizesAndDiffersBetweenCalls) {
  for (const std::size_t size : {1U, 3U, 17U, 4096U, 1000003U}) {
    std::vector<std::byte> first(size), second(size);
    ASSERT_TRUE(fill_secure_random(first).has_value());
    ASSERT_TRUE(fill_secure_random(second).has_value());
    if (size >= 17) {
      EXPECT_NE(first, second) << size;  // equal by chance: 2^-136 or less
    }
  }
  const auto uuid = new_random_uuid();
  ASSERT_TRUE(uuid.has_value()) << uuid.error();
  // Index 14 follows eight digits, a hyphen, four digits and a hyphen.
  EXPECT_EQ(format_uuid(*uuid)[14], '4');
}

}  // namespace
}  // namespace velutrin::platform
