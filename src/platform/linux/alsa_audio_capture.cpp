// The default microphone through ALSA's "default" device. The format chosen
// is the first of S16, F32 and U16 the device accepts, at its rate nearest to
// 48 kHz with the fewest channels it offers: the program mixes to mono anyway.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio_capture.h"
#include "platform/linux/alsa_pcm.h"

namespace velutrin::platform {
namespace {

// 20 ms periods: short enough for live segmenting, long enough not to spin.
constexpr unsigned kPeriodMicros = 20000;
// How long the reader waits for data before it looks at its stop flag again.
constexpr int kWaitMillis = 50;

using alsa::error_text;
using alsa::PcmHandle;

Result<PcmHandle> open_capture(int mode) { return alsa::open_default(SND_PCM_STREAM_CAPTURE, mode); }

class AlsaInputStream final : public AudioInputStream {
 public:
  AlsaInputStream(PcmHandle pcm, AudioInputConfig config, std::size_t period_frames, AudioDataCallback on_data,
                  AudioErrorCallback on_error)
      : pcm_(std::move(pcm)),
        config_(config),
        on_data_(std::move(on_data)),
        on_error_(std::move(on_error)),
        period_samples_(period_frames * config.channels) {
    // One buffer per format, sized once: reading allocates nothing.
    bytes_.resize(period_samples_ * (config.format == SampleFormat::f32 ? 4U : 2U));
    thread_ = std::thread([this] { run(); });
  }
  ~AlsaInputStream() override {
    // The reader polls with a short timeout, so it sees the stop soon; the
    // device is closed only after it has left.
    stop_.store(true);
    running_.store(true);
    running_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

  Status play() override {
    running_.store(true);
    running_.notify_all();
    return ok();
  }
  Status pause() override {
    running_.store(false);
    return ok();
  }

 private:
  void run() {
    bool failed = false;
    while (!stop_.load()) {
      if (!running_.load() || failed) {
        running_.wait(false);
        continue;
      }
      const snd_pcm_uframes_t frames = period_samples_ / config_.channels;
      snd_pcm_sframes_t got = snd_pcm_readi(pcm_.get(), bytes_.data(), frames);
      if (stop_.load()) break;
      if (got == -EAGAIN) {
        (void)snd_pcm_wait(pcm_.get(), kWaitMillis);
        continue;
      }
      if (got == -EPIPE || got == -ESTRPIPE || got == -EINTR) {
        got = snd_pcm_recover(pcm_.get(), static_cast<int>(got), 1);
        if (got >= 0) continue;
      }
      if (got < 0) {
        // A device gone away (unplugged) ends the stream for good.
        failed = true;
        if (on_error_) on_error_(error_text(static_cast<int>(got)));
        continue;
      }
      if (got == 0 || !running_.load()) continue;
      deliver(static_cast<std::size_t>(got) * config_.channels);
    }
  }

  void deliver(std::size_t samples) { on_data_(audio_buffer_of(bytes_.data(), samples, config_.format)); }

  PcmHandle pcm_;
  AudioInputConfig config_;
  AudioDataCallback on_data_;
  AudioErrorCallback on_error_;
  std::size_t period_samples_;
  std::vector<std::uint8_t> bytes_;
  std::atomic<bool> running_{false};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

class AlsaAudioCapture final : public AudioCapture {
 public:
  bool has_default_input_device() override { return open_capture(SND_PCM_NONBLOCK).has_value(); }

  Result<AudioInputConfig> default_input_config() override {
    auto pcm = open_capture(SND_PCM_NONBLOCK);
    if (!pcm) return fail(pcm.error());
    return alsa::preferred_config(pcm->get());
  }

  Result<std::unique_ptr<AudioInputStream>> build_input_stream(const AudioInputConfig& config,
                                                               AudioDataCallback on_data,
                                                               AudioErrorCallback on_error) override {
    if (config.channels == 0 || config.sample_rate == 0) return fail("the device reported no channels or no rate");
    auto pcm = open_capture(SND_PCM_NONBLOCK);
    if (!pcm) return fail(pcm.error());
    auto period_frames = alsa::apply_config(pcm->get(), config, kPeriodMicros);
    if (!period_frames) return fail(period_frames.error());
    return std::unique_ptr<AudioInputStream>(std::make_unique<AlsaInputStream>(
        std::move(*pcm), config, *period_frames, std::move(on_data), std::move(on_error)));
  }
};

}  // namespace

std::unique_ptr<AudioCapture> make_system_audio_capture() { return std::make_unique<AlsaAudioCapture>(); }

}  // namespace velutrin::platform
