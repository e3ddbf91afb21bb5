// The WASAPI microphone under whatever audio the session has: with a
// capture device the stream opens in the device's format and delivers or
// reports; without one the recording start says there is no microphone.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "common/clock.h"
#include "platform/audio_capture.h"
#include "voice_dictation/microphone_capture.h"

namespace velutrin::platform {
namespace {

TEST(WasapiCapture, OpensTheDefaultMicrophoneOrSaysThereIsNone) {
  auto audio = make_system_audio_capture();
  const SystemClock clock;
  if (!audio->has_default_input_device()) {
    const auto started = voice_dictation::start_microphone_capture(*audio, clock, 1, {}, {});
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error(), "No input device found");
    GTEST_SKIP() << "this session has no capture device";
  }
  const auto config = audio->default_input_config();
  ASSERT_TRUE(config) << config.error();
  EXPECT_GT(config->channels, 0);
  EXPECT_GT(config->sample_rate, 0U);
  if (config->format != SampleFormat::f32 && config->format != SampleFormat::i16 &&
      config->format != SampleFormat::u16) {
    const auto started = voice_dictation::start_microphone_capture(*audio, clock, 1, {}, {});
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error(),
              "Unsupported microphone sample format: " + std::string(sample_format_name(config->format)));
    return;
  }
  std::atomic<std::size_t> samples{0};
  std::atomic<bool> failed{false};
  auto stream = audio->build_input_stream(
      *config,
      [&](const AudioBuffer& buffer) { std::visit([&](auto span) { samples.fetch_add(span.size()); }, buffer); },
      [&](std::string_view) { failed.store(true); });
  ASSERT_TRUE(stream) << stream.error();
  ASSERT_TRUE((*stream)->play());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (std::chrono::steady_clock::now() < deadline && samples.load() == 0 && !failed.load()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE((*stream)->pause());
  stream->reset();
  // Either audio arrived in whole frames or the device reported why not.
  EXPECT_TRUE(samples.load() > 0 || failed.load());
  EXPECT_EQ(samples.load() % config->channels, 0U);
}

}  // namespace
}  // namespace velutrin::platform
