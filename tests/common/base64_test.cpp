#include "common/base64.h"

#include <gtest/gtest.h>

namespace velutrin {
namespace {

TEST(Base64, EncodesAndDecodesTheStandardVectors) {
  const std::pair<std::string, std::string> vectors[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"}, {std::string("\x00\xFF\xFE\x3E\x3F", 5), "AP/+Pj8="},
  };
  for (const auto& [bytes, text] : vectors) {
    EXPECT_EQ(encode_base64(bytes), text);
    const auto decoded = decode_base64(text);
    ASSERT_TRUE(decoded.has_value()) << text << ": " << decoded.error();
    EXPECT_EQ(*decoded, bytes);
  }
  std::string all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
  EXPECT_EQ(decode_base64(encode_base64(all)).value_or(""), all);
}

TEST(Base64, DecoderIsStrict) {
  const std::pair<const char*, const char*> cases[] = {
      {"Zg", "invalid base64: length is not a multiple of 4"},
      {"Zg=", "invalid base64: length is not a multiple of 4"},
      {"Zm9v\n", "invalid base64: length is not a multiple of 4"},
      {"Zm 9", "invalid base64: a character outside the alphabet at offset 2"},
      {"Zm-_", "invalid base64: a character outside the alphabet at offset 2"},  // URL-safe alphabet
      {"Z===", "invalid base64: padding at offset 1"},
      {"====", "invalid base64: padding at offset 0"},
      {"Zg==Zg==", "invalid base64: padding at offset 2"},
      {"Zm=v", "invalid base64: padding at offset 2"},
      {"Zh==", "invalid base64: non-zero bits before the padding"},
      {"Zm9=", "invalid base64: non-zero bits before the padding"},
  };
  for (const auto& [text, error] : cases) {
    const auto decoded = decode_base64(text);
    ASSERT_FALSE(decoded.has_value()) << text;
    EXPECT_EQ(decoded.error(), error) << text;
  }
}

}  // namespace
}  // namespace velutrin
