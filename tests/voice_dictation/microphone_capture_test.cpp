// Opening the microphone: each failure's text as the user reads it, the
// conversion of what the device delivers, and the length limit.
#include "voice_dictation/microphone_capture.h"

#include <gtest/gtest.h>

#include "platform/sim/sim_microphone.h"
#include "platform/sim/virtual_time.h"

namespace velutrin::voice_dictation {
namespace {

using platform::AudioInputConfig;
using platform::SampleFormat;
using Script = platform::sim::SimMicrophone::Script;

TEST(MicrophoneCapture, EachWayOfFailingToStartSaysWhy) {
  struct Case {
    Script script;
    std::string error;
  };
  const std::vector<Case> cases{
      {{false, AudioInputConfig{1, 48000, SampleFormat::i16}, {}, {}}, "No input device found"},
      {{true, fail("device busy"), {}, {}}, "Failed to query microphone config: device busy"},
      {{true, AudioInputConfig{0, 48000, SampleFormat::i16}, {}, {}},
       "Failed to query microphone config: the device reported no channels or no sample rate"},
      {{true, AudioInputConfig{1, 0, SampleFormat::i16}, {}, {}},
       "Failed to query microphone config: the device reported no channels or no sample rate"},
      {{true, AudioInputConfig{2, 48000, SampleFormat::i24}, {}, {}}, "Unsupported microphone sample format: I24"},
      {{true, AudioInputConfig{2, 48000, SampleFormat::f64}, {}, {}}, "Unsupported microphone sample format: F64"},
      {{true, AudioInputConfig{1, 48000, SampleFormat::u8}, {}, {}}, "Unsupported microphone sample format: U8"},
      {{true, AudioInputConfig{1, 48000, SampleFormat::f32}, "access denied", {}},
       "Failed to open microphone stream: access denied"},
      {{true, AudioInputConfig{1, 48000, SampleFormat::f32}, {}, "device lost"},
       "Failed to start microphone stream: device lost"},
  };
  sim::VirtualTime time;
  for (const auto& c : cases) {
    platform::sim::SimMicrophone microphone(c.script);
    const auto started = start_microphone_capture(microphone, time, 1, {}, {});
    ASSERT_FALSE(started) << c.error;
    EXPECT_EQ(started.error(), c.error);
    EXPECT_FALSE(microphone.stream_open()) << c.error << ": a failed start leaves nothing open";
  }
}

TEST(MicrophoneCapture, DeliveredSamplesAreKeptAsFloatsInEveryFormat) {
  sim::VirtualTime time;
  const std::vector<std::int16_t> signed16{32767, -32768, 0};
  const std::vector<std::uint16_t> unsigned16{0, 65535};
  const std::vector<float> floats{0.25F, -0.5F};
  struct Case {
    SampleFormat format;
    platform::AudioBuffer buffer;
    std::vector<float> kept;
  };
  for (const Case& c : {Case{SampleFormat::i16, std::span<const std::int16_t>(signed16),
                             {1.0F, -32768.0F / 32767.0F, 0.0F}},
                        Case{SampleFormat::u16, std::span<const std::uint16_t>(unsigned16), {-1.0F, 1.0F}},
                        Case{SampleFormat::f32, std::span<const float>(floats), floats}}) {
    platform::sim::SimMicrophone microphone({true, AudioInputConfig{1, 16000, c.format}, {}, {}});
    auto recording = start_microphone_capture(microphone, time, 3, {}, {});
    ASSERT_TRUE(recording) << recording.error();
    EXPECT_EQ(recording->generation, 3U);
    ASSERT_TRUE(microphone.deliver(c.buffer));
    recording->stream.reset();
    EXPECT_EQ(recording->samples->samples, c.kept);
  }
}

TEST(MicrophoneCapture, ARecordingStopsGrowingAtItsLimitAndAsksOnceToStop) {
  sim::VirtualTime time;
  platform::sim::SimMicrophone microphone({true, AudioInputConfig{2, 1000, SampleFormat::i16}, {}, {}});
  int stops = 0;
  CaptureCallbacks callbacks;
  callbacks.length_limit = [&] { ++stops; };
  CaptureOptions options;
  options.max_length = Millis{1000};
  auto recording = start_microphone_capture(microphone, time, 1, options, callbacks);
  ASSERT_TRUE(recording);
  const std::vector<std::int16_t> buffer(600, 100);  // 300 ms of stereo
  for (int i = 0; i < 5; ++i) microphone.deliver_i16(buffer);
  EXPECT_EQ(recording->samples->samples.size(), 2000U);
  EXPECT_EQ(stops, 1);
}

TEST(MicrophoneCapture, AStreamErrorIsReportedInTheUsersWords) {
  sim::VirtualTime time;
  platform::sim::SimMicrophone microphone;
  std::vector<std::string> errors;
  CaptureCallbacks callbacks;
  callbacks.stream_error = [&](std::string message) { errors.push_back(std::move(message)); };
  auto recording = start_microphone_capture(microphone, time, 1, {}, callbacks);
  ASSERT_TRUE(recording);
  microphone.disappear("unplugged");
  EXPECT_EQ(errors, (std::vector<std::string>{"Microphone stream error: unplugged"}));
}

}  // namespace
}  // namespace velutrin::voice_dictation
