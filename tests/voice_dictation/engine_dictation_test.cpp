// Dictation end to end with the speech engine and a generated model: a
// 48 kHz stereo microphone, the hotkey held and released, the words typed.
#include <gtest/gtest.h>

#include "dictation_fixture.h"
#include "platform/threads.h"
#include "voice_dictation/engine_transcriber.h"

namespace velutrin::voice_dictation::testing {
namespace {

// The generated model emits token k on an 80 ms model frame whose mean is
// k / 100 (1 "hello", 2 "world", 3 ",", 4 "."). Frame f of the engine starts
// at 16 kHz sample 1280 f, after our padding and the engine's own silence
// (8000 samples): our 48 kHz frame 3 (1280 f - 8000). The left channel
// carries twice the value and the right none, so only the mix gives it.
std::vector<std::int16_t> hello_world_at_48k_stereo() {
  const std::vector<std::pair<int, double>> tokens{{7, 0.01}, {9, 0.03}, {11, 0.02}, {13, 0.04}};
  std::vector<std::int16_t> audio(2 * 3 * (1280 * 15 - 8000), 0);
  for (const auto& [frame, mean] : tokens) {
    const int begin = 3 * (1280 * frame - 8000);
    for (int i = begin; i < begin + 3 * 1280; ++i) {
      audio[static_cast<std::size_t>(2 * i)] = static_cast<std::int16_t>(std::lround(2 * mean * 32767));
    }
  }
  return audio;
}

class EngineDictation : public DictationFixture {
 protected:
  // The engine hands its load's thread to the abandoned loads below, which
  // the fixture's members outlive.
  ~EngineDictation() override {
    dictation.reset();
    engine.reset();
  }

  // The model loads on a thread of its own, outside the fixture's virtual time.
  std::unique_ptr<Spawner> load_spawner = platform::make_system_spawner();
  AbandonedThreads abandoned_loads;
};

TEST_F(EngineDictation, TheHeldHotkeyTypesWhatTheModelHeard) {
  install_model(std::filesystem::path(VELUTRIN_SPEECH_TEST_MODELS) / "base");
  engine = std::make_unique<EngineTranscriber>(folder.path() / "models" / "velutrin-model-v3",
                                               ModelLoadThreads{*load_spawner, abandoned_loads}, nullptr);
  microphone.set_script({true, platform::AudioInputConfig{2, 48000, platform::SampleFormat::i16}, {}, {}});
  make();
  press();
  const auto audio = hello_world_at_48k_stereo();
  for (std::size_t at = 0; at < audio.size(); at += 960) {
    const std::size_t count = std::min<std::size_t>(960, audio.size() - at);
    ASSERT_TRUE(microphone.deliver_i16(std::span<const std::int16_t>(audio.data() + at, count)));
  }
  release();
  time.advance(Millis{300});
  time.advance(Millis{450});
  const auto lines = desktop.take();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "paste hello, world."), lines.end())
      << ::testing::PrintToString(lines);
  EXPECT_TRUE(dictation->voice_status().model_loaded);
}

TEST_F(EngineDictation, ARecordingTooShortToResampleTypesAndReportsNothing) {
  install_model(std::filesystem::path(VELUTRIN_SPEECH_TEST_MODELS) / "base");
  engine = std::make_unique<EngineTranscriber>(folder.path() / "models" / "velutrin-model-v3",
                                               ModelLoadThreads{*load_spawner, abandoned_loads}, nullptr);
  make();
  press();
  // One sample at 48 kHz is a third of one at the model's 16 kHz: none.
  const std::int16_t one_sample[1] = {9000};
  ASSERT_TRUE(microphone.deliver_i16(one_sample));
  release();
  time.advance(Millis{300});
  time.advance(Millis{450});
  for (const auto& line : desktop.take()) {
    EXPECT_FALSE(line.starts_with("paste") || line.starts_with("voice-transcription")) << line;
  }
}

}  // namespace
}  // namespace velutrin::voice_dictation::testing
