// The ALSA microphone read end to end without a sound card: the default
// device of a private ALSA configuration is the file plugin over the null
// device, so a known recording passes through the real capture code.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/audio_capture.h"
#include "temp_folder/temp_folder.h"

namespace velutrin::platform {
namespace {

class AlsaCapture : public ::testing::Test {
 protected:
  void SetUp() override {
    recording_ = folder_.path() / "recording.raw";
    for (int i = 0; i < 48000; ++i) recorded_.push_back(static_cast<std::int16_t>((i * 37) % 20000 - 10000));
    std::ofstream(recording_, std::ios::binary)
        .write(reinterpret_cast<const char*>(recorded_.data()),
               static_cast<std::streamsize>(recorded_.size() * sizeof(std::int16_t)));
    std::ofstream(folder_.path() / ".asoundrc") << "pcm.!default {\n  type file\n  slave.pcm \"null\"\n"
                                                << "  file \"/dev/null\"\n  infile \"" << recording_.string()
                                                << "\"\n  format \"raw\"\n}\n";
    // ALSA reads ~/.asoundrc when it first loads its configuration.
    ::setenv("HOME", folder_.path().c_str(), 1);
  }

  test_support::TempFolder folder_;
  std::filesystem::path recording_;
  std::vector<std::int16_t> recorded_;
};

TEST_F(AlsaCapture, AKnownRecordingArrivesAsSixteenBitMonoAtFortyEightKilohertz) {
  auto audio = make_system_audio_capture();
  ASSERT_TRUE(audio->has_default_input_device());
  const auto config = audio->default_input_config();
  ASSERT_TRUE(config) << config.error();
  EXPECT_EQ(config->format, SampleFormat::i16);
  EXPECT_EQ(config->channels, 1);
  EXPECT_EQ(config->sample_rate, 48000U);

  std::mutex mutex;
  std::vector<std::int16_t> captured;
  std::atomic<bool> wrong_format{false};
  auto stream = audio->build_input_stream(
      *config,
      [&](const AudioBuffer& buffer) {
        const auto* samples = std::get_if<std::span<const std::int16_t>>(&buffer);
        if (samples == nullptr) {
          wrong_format.store(true);
          return;
        }
        const std::lock_guard lock(mutex);
        captured.insert(captured.end(), samples->begin(), samples->end());
      },
      [](std::string_view) {});
  ASSERT_TRUE(stream) << stream.error();
  ASSERT_TRUE((*stream)->play());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    {
      const std::lock_guard lock(mutex);
      if (captured.size() >= recorded_.size()) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  stream->reset();  // joins the reader: no callback after this
  EXPECT_FALSE(wrong_format.load());
  ASSERT_GE(captured.size(), recorded_.size());
  EXPECT_TRUE(std::equal(recorded_.begin(), recorded_.end(), captured.begin()));
}

}  // namespace
}  // namespace velutrin::platform
