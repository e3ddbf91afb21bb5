// Run only with the runtime's dependencies switched off (its own ctest entry):
// the test program starts at all, and loading a model says what is missing.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "speech/speech_model.h"
#include "speech_test_models.h"

namespace velutrin::speech {
namespace {

using ::testing::HasSubstr;

TEST(SpeechRuntimeMissing, DISABLED_OnlyLoadingAModelFailsAndItNamesWhatIsMissing) {
  const auto model = load_parakeet_model(testing::model_folder("base"), SpeechModelPrecision::int8);
  ASSERT_FALSE(model);
  const std::string text = model.error().text();
  EXPECT_THAT(text, HasSubstr("ONNX Runtime is not available"));
  EXPECT_THAT(text, HasSubstr("onnxruntime.dll"));
  EXPECT_THAT(text, HasSubstr("Microsoft Visual C++ Redistributable"));
}

}  // namespace
}  // namespace velutrin::speech
