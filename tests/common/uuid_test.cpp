/*
 * Builds version 4 UUIDs from sixteen given bytes and parses UUID text. Parsed values are checked
 * by formatting them again, so the accepted spellings must meet in one canonical form: lower case
 * with hyphens.
 */
#include "common/uuid.h"

#include <gtest/gtest.h>

namespace velutrin {
namespace {

TEST(Uuid, V4SetsVersionAndVariantBitsOnly) {
  // Ones show which bits get cleared and zeros which get set: byte 6 goes from FF to 4F and from
  // 00 to 40, byte 8 from FF to BF and from 00 to 80.
  std::array<std::byte, 16> random{};
  random.fill(std::byte{0xFF});
  EXPECT_EQ(format_uuid(uuid_v4_from_random(random)), "ffffffff-ffff-4fff-bfff-ffffffffffff");
  random.fill(std::byte{0x00});
  EXPECT_EQ(format_uuid(uuid_v4_from_random(random)), "00000000-0000-4000-8000-000000000000");
}

TEST(Uuid, ParsesTheStandardTextualForms) {
  const std::string canonical = "67e55044-10b1-426f-9247-bb680e5fe0c8";
  for (const char* text : {"67e55044-10b1-426f-9247-bb680e5fe0c8", "67E55044-10B1-426F-9247-BB680E5FE0C8",
                           "67e5504410b1426f9247bb680e5fe0c8", "{67e55044-10b1-426f-9247-bb680e5fe0c8}",
                           "urn:uuid:67e55044-10b1-426f-9247-bb680e5fe0c8", "URN:UUID:67e55044-10B1-426f-9247-bb680e5fe0c8"}) {
    const auto parsed = parse_uuid(text);
    ASSERT_TRUE(parsed.has_value()) << text;
    EXPECT_EQ(format_uuid(*parsed), canonical) << text;
  }
}

TEST(Uuid, RejectsEverythingElse) {
  // Braces and the urn prefix go only with the hyphenated form, and the whole text must match,
  // line end included. The sixth text has the right length and four hyphens, but in the wrong
  // places.
  for (const char* text : {"", "67e55044-10b1-426f-9247-bb680e5fe0c8\n", " 67e55044-10b1-426f-9247-bb680e5fe0c8",
                           "67e55044-10b1-426f-9247-bb680e5fe0c", "67e55044-10b1-426f-9247-bb680e5fe0c8a",
                           "67e5504410b1-426f-9247-bb680e5fe0c8-", "67e55044-10b1-426f-9247_bb680e5fe0c8",
                           "g7e55044-10b1-426f-9247-bb680e5fe0c8", "{67e55044-10b1-426f-9247-bb680e5fe0c8",
                           "{67e5504410b1426f9247bb680e5fe0c8}", "urn:uuid:67e5504410b1426f9247bb680e5fe0c8",
                           "uuid:67e55044-10b1-426f-9247-bb680e5fe0c8", "(67e55044-10b1-426f-9247-bb680e5fe0c8)",
                           "+7e55044-10b1-426f-9247-bb680e5fe0c8"}) {
    EXPECT_FALSE(parse_uuid(text).has_value()) << text;
  }
}

}  // namespace
}  // namespace velutrin
