// Run only where the runtime cannot load (their own ctest entries): the test
// program starts at all, and loading a model says what is missing and what
// brings it back. Two causes, two remedies: the runtime's library itself
// missing beside the program (install the program again), or a library it
// needs missing from the system (the Visual C++ runtime on Windows).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "speech/speech_model.h"
#include "speech_test_models.h"

namespace velutrin::speech {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

std::string model_load_failure() {
  const auto model = load_parakeet_model(testing::model_folder("base"), SpeechModelPrecision::int8);
  if (model) return {};
  return model.error().text();
}

TEST(SpeechRuntimeMissing, DISABLED_OnlyLoadingAModelFailsAndItNamesWhatIsMissing) {
  const std::string text = model_load_failure();
  EXPECT_THAT(text, HasSubstr("ONNX Runtime is not available"));
  EXPECT_THAT(text, HasSubstr("onnxruntime.dll"));
  EXPECT_THAT(text, HasSubstr("a library it needs is missing"));
  EXPECT_THAT(text, HasSubstr("Microsoft Visual C++ Redistributable"));
  EXPECT_THAT(text, Not(HasSubstr("install Velutrin again")));
}

TEST(SpeechRuntimeLibraryMissing, DISABLED_OnlyLoadingAModelFailsAndItSaysToInstallTheProgramAgain) {
  const std::string text = model_load_failure();
  EXPECT_THAT(text, HasSubstr("ONNX Runtime is not available"));
  EXPECT_THAT(text, HasSubstr("onnxruntime.dll is missing from Velutrin's folder"));
  EXPECT_THAT(text, HasSubstr("install Velutrin again"));
  EXPECT_THAT(text, Not(HasSubstr("Visual C++")));
}

}  // namespace
}  // namespace velutrin::speech
