#include "fuzz_check.h"

#include <gtest/gtest.h>

#include <string>

namespace velutrin::fuzz {
namespace {

const std::string kSecret(kPlantedSecret);
const std::string kErrorWithSecret = "unknown member \"" + kSecret + "\"";

TEST(FuzzErrorCheck, AMemberNameMayBeNamedWhateverItsEscapes) {
  const std::string inputs[] = {
      "{\"" + kSecret + "\": 1}",
      "{\"a\\\"" + kSecret + "\\\"b\": 1}",
      "{\"a\\\\\": 1, \"" + kSecret + "\" :2}",
  };
  for (const auto& input : inputs) {
    check_error_is_clean(kErrorWithSecret, input);
    SUCCEED() << input;
  }
}

TEST(FuzzErrorCheckDeathTest, AValueNamedInAnErrorIsReportedWhateverItsEscapes) {
  const std::string inputs[] = {
      "{\"token\": \"" + kSecret + "\"}",
      // An escaped quote then a colon inside the value is still the value.
      "{\"token\": \"x\\\"" + kSecret + "\\\": 1\"}",
      "[\"" + kSecret + "\"]",
  };
  for (const auto& input : inputs) {
    EXPECT_DEATH(check_error_is_clean(kErrorWithSecret, input), "an error text holds the token") << input;
  }
  EXPECT_DEATH(check_error_is_clean(kSecret, "no quotes " + kSecret), "an error text holds the token");
}

}  // namespace
}  // namespace velutrin::fuzz
