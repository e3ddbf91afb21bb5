/*
 * Loads speech models from disk and checks what comes back: the graphs' declared values and the
 * vocabulary on success, the error's kind and text on failure, and the log lines on the way. Some
 * tests read ready-made model folders as they are; the ModelFolder tests build a scratch folder
 * that lacks or spoils one file and load that. File lookup is also tested alone, because its
 * fallback to the unsuffixed name decides which path later errors mention. Log checks need the
 * capture, and the level if one is set, in place before the load.
 */
#include "speech/speech_model.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/log.h"
#include "speech/ort_api.h"
#include "speech/speech_log.h"
#include "scratch_folder.h"
#include "speech_test_models.h"

namespace velutrin::speech {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using testing::model_folder;

// The scratch folder starts out empty for every test, so a test copies in just the files it wants
// present and leaves out, or writes itself, the one it is about.
class ModelFolder : public testing::ScratchFolderTest {
 protected:
  // copy_file throws when the target already exists, so a name can be copied only once into the
  // same folder. A file meant to be spoiled is written by the test instead of copied first.
  void copy_base(std::initializer_list<const char*> files) {
    for (const char* file : files) std::filesystem::copy_file(model_folder("base") / file, folder_ / file);
  }
};

TEST(LoadParakeetModel, LoadsTheThreeGraphsAndTheTokenList) {
  auto model = load_parakeet_model(model_folder("base"), SpeechModelPrecision::int8);
  ASSERT_TRUE(model) << model.error().text();
  EXPECT_EQ(model->vocab_size, 16U);
  EXPECT_EQ(model->vocab.size(), 16U);
  // Ids count from 0, so with 16 tokens the blank at 15 is the last entry.
  EXPECT_EQ(model->blank_idx, 15);
  EXPECT_EQ(model->vocab[1], " hello");
  const ValueInfo* state = model->decoder_joint.find_input("input_states_1");
  ASSERT_NE(state, nullptr);
  EXPECT_TRUE(state->is_tensor);
  EXPECT_EQ(state->element_type, ElementType::float32);
  // An axis without a fixed size is reported as -1 and has its name at the same index of
  // dimension_names; fixed axes have an empty name there. Here only axis 1 is open, under the name
  // "batch".
  EXPECT_THAT(state->shape, ElementsAre(2, -1, 3));
  EXPECT_THAT(state->dimension_names, ElementsAre("", "batch", ""));
  EXPECT_EQ(model->preprocessor.inputs().front().name, "waveforms");
  EXPECT_EQ(model->encoder.outputs().back().name, "encoded_lengths");
}

TEST(LoadParakeetModel, LogsNothingAtTheDefaultLevel) {
  // No level is set here, so the load runs at the level the process has by default. The capture
  // has to exist before the load to see its lines.
  ScopedLogCapture capture;
  auto model = load_parakeet_model(model_folder("plain_names"), SpeechModelPrecision::int8);
  ASSERT_TRUE(model);
  EXPECT_THAT(capture.lines(), IsEmpty());
}

TEST(LoadParakeetModel, LogsTheFilesTheDeclaredValuesAndTheVocabularyAtInfoLevel) {
  ScopedLogCapture capture;
  // Without this the load would log nothing, as the test above shows.
  ScopedLogLevel level(LogLevel::info);
  const auto folder = model_folder("base");
  ASSERT_TRUE(load_parakeet_model(folder, SpeechModelPrecision::int8));
  const auto lines = capture.lines();
  EXPECT_THAT(lines, Contains("[velutrin] info: Loading encoder-model model: " +
                              path_text(folder / "encoder-model.int8.onnx")));
  // In the log an open axis prints its name (N, batch) and a fixed one its number.
  EXPECT_THAT(lines, Contains("[velutrin] info: Model input: name=waveforms, type=tensor(float32)[1, N]"));
  EXPECT_THAT(lines, Contains("[velutrin] info: Model output: name=features_lens, type=tensor(int64)[1]"));
  EXPECT_THAT(lines, Contains("[velutrin] info: Model input: name=input_states_1, type=tensor(float32)[2, batch, 3]"));
  EXPECT_THAT(lines, Contains("[velutrin] info: Loaded 16 vocab tokens from " + path_text(folder / "vocab.txt")));
  EXPECT_THAT(lines, Contains("[velutrin] info: Loaded vocabulary with 16 tokens, blank_idx=15"));
}

TEST_F(ModelFolder, ResolvesEachPrecisionAndFallsBackToThePlainName) {
  // An empty file is enough, since the lookup goes by the file's presence and not by its content.
  // It is the only file in the folder: the plain encoder-model.onnx expected for three of the
  // cases does not exist, so the fallback returns that path without requiring the file.
  write("encoder-model.fp16.onnx", "");
  struct Case {
    SpeechModelPrecision precision;
    const char* file;
    std::vector<std::string> lines;
  };
  const std::string dir = path_text(folder_);
  const std::vector<Case> cases = {
      {SpeechModelPrecision::full, "encoder-model.onnx", {}},
      {SpeechModelPrecision::fp16, "encoder-model.fp16.onnx",
       {"[velutrin] info: Loading encoder-model model: " + path_text(folder_ / "encoder-model.fp16.onnx")}},
      {SpeechModelPrecision::int8, "encoder-model.onnx",
       {"[velutrin] warning: encoder-model model not found at " + path_text(folder_ / "encoder-model.int8.onnx") +
        ", falling back to encoder-model.onnx"}},
      {SpeechModelPrecision::int4, "encoder-model.onnx",
       {"[velutrin] warning: encoder-model model not found at " + path_text(folder_ / "encoder-model.int4.onnx") +
        ", falling back to encoder-model.onnx"}},
  };
  for (const Case& c : cases) {
    // A new capture per case keeps one case's lines out of the next. The lines are compared as a
    // whole list at trace level, so an extra line at a lower level would fail the case too.
    ScopedLogCapture capture;
    ScopedLogLevel level(LogLevel::trace);
    EXPECT_EQ(resolve_model_file(folder_, "encoder-model", c.precision), folder_ / c.file);
    EXPECT_EQ(capture.lines(), c.lines);
  }
}

TEST_F(ModelFolder, Int8FallsBackToThePlainGraphs) {
  // Only unsuffixed graphs are present, so the int8 request has to fall back for the encoder and
  // for the decoder. nemo128.onnx and vocab.txt have the same names in the base folder and need no
  // fallback.
  for (const char* file : {"encoder-model.onnx", "decoder_joint-model.onnx", "nemo128.onnx", "vocab.txt"}) {
    std::filesystem::copy_file(model_folder("plain_names") / file, folder_ / file);
  }
  EXPECT_TRUE(load_parakeet_model(folder_, SpeechModelPrecision::int8));
}

TEST_F(ModelFolder, MissingEncoderFailsNamingThePlainPath) {
  copy_base({"decoder_joint-model.int8.onnx", "nemo128.onnx", "vocab.txt"});
  auto model = load_parakeet_model(folder_, SpeechModelPrecision::int8);
  ASSERT_FALSE(model);
  EXPECT_EQ(model.error().kind, SpeechEngineErrorKind::inference);
  // The int8 file was asked for, but the error names the plain one: the lookup has already fallen
  // back by the time the file is found missing.
  EXPECT_EQ(model.error().text(), "inference error: Model file not found: " + path_text(folder_ / "encoder-model.onnx"));
}

TEST_F(ModelFolder, MissingPreprocessorFailsAfterTheOtherSessions) {
  copy_base({"encoder-model.int8.onnx", "decoder_joint-model.int8.onnx", "vocab.txt"});
  auto model = load_parakeet_model(folder_, SpeechModelPrecision::int8);
  ASSERT_FALSE(model);
  EXPECT_EQ(model.error().text(), "inference error: Model file not found: " + path_text(folder_ / "nemo128.onnx"));
}

#ifndef _WIN32
// A FIFO opened for reading waits for a writer: planted as any file of the
// model folder it would stop the loading thread for good. Each is refused.
TEST_F(ModelFolder, FifoInPlaceOfAnyFileFailsAtOnce) {
  const std::vector<const char*> files = {"encoder-model.int8.onnx", "decoder_joint-model.int8.onnx", "nemo128.onnx",
                                          "vocab.txt"};
  for (const char* fifo : files) {
    // Each round starts from an empty folder: the files of the round before would make copy_file
    // throw and mkfifo fail.
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    for (const char* file : files) {
      // The string_view makes this a comparison of text; two const char* would be compared by
      // address.
      if (std::string_view(file) != fifo) copy_base({file});
    }
    ASSERT_EQ(std::system(("mkfifo '" + (folder_ / fifo).string() + "'").c_str()), 0);
    auto model = load_parakeet_model(folder_, SpeechModelPrecision::int8);
    ASSERT_FALSE(model) << fifo;
    EXPECT_THAT(model.error().text(), HasSubstr("not a regular file")) << fifo;
  }
}
#endif

TEST_F(ModelFolder, GarbageGraphGivesTheRuntimesMessage) {
  copy_base({"decoder_joint-model.int8.onnx", "nemo128.onnx", "vocab.txt"});
  // The file exists under the int8 name, so the lookup succeeds and the failure comes from parsing
  // the graph. The runtime's wording is not pinned; the test only rules out "not found", which
  // would mean the file was never read.
  write("encoder-model.int8.onnx", "this is not a graph");
  auto model = load_parakeet_model(folder_, SpeechModelPrecision::int8);
  ASSERT_FALSE(model);
  EXPECT_EQ(model.error().kind, SpeechEngineErrorKind::inference);
  EXPECT_THAT(model.error().text(), ::testing::StartsWith("inference error: "));
  EXPECT_THAT(model.error().text(), ::testing::Not(HasSubstr("not found")));
}

TEST_F(ModelFolder, VocabularyProblemsAreIoErrors) {
  // All graphs are in place, so the vocabulary is the only thing left to fail. A missing file is
  // reported with kind io, unlike a missing graph, whose kind is inference.
  copy_base({"encoder-model.int8.onnx", "decoder_joint-model.int8.onnx", "nemo128.onnx"});
  auto missing = load_parakeet_model(folder_, SpeechModelPrecision::int8);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, SpeechEngineErrorKind::io);
  EXPECT_THAT(missing.error().text(), HasSubstr("vocab.txt"));

  for (const char* text : {"", "a 0\nb 1\n"}) {
    // write replaces the content from the round before. Both an empty list and a list without a
    // <blk> entry end in the same error.
    write("vocab.txt", text);
    auto model = load_parakeet_model(folder_, SpeechModelPrecision::int8);
    ASSERT_FALSE(model);
    EXPECT_EQ(model.error().text(), "Missing <blk> token in vocabulary");
  }
}

// Run first in a process of its own (a CTest entry of its own filters it), so
// that both threads race to create the environment.
TEST(LoadParakeetModel, FirstSessionsOnTwoThreadsShareTheEnvironment) {
  std::vector<bool> loaded(2, false);
  std::vector<const OrtEnv*> environments(2, nullptr);
  {
    // jthread joins in its destructor, so leaving this block waits for both loads. The
    // expectations below must stay outside it, or they could read results not yet written.
    std::vector<std::jthread> threads;
    for (std::size_t i = 0; i < 2; ++i) {
      // The index is captured by value because the loop changes i while the threads run.
      threads.emplace_back([&loaded, &environments, i] {
        loaded[i] = load_parakeet_model(model_folder("base"), SpeechModelPrecision::int8).has_value();
        environments[i] = ort_environment().value_or(nullptr);
      });
    }
  }
  EXPECT_THAT(loaded, ElementsAre(true, true));
  // A failed environment is stored as nullptr, so without this check two failures would pass as a
  // shared environment.
  EXPECT_NE(environments[0], nullptr);
  EXPECT_EQ(environments[0], environments[1]);
}

}  // namespace
}  // namespace velutrin::speech
