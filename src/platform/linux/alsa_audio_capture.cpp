// The default microphone through ALSA's "default" device. The format chosen
// is the first of S16, F32 and U16 the device accepts, at its rate nearest to
// 48 kHz with the fewest channels it offers: the program mixes to mono anyway.
#include <alsa/asoundlib.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio_capture.h"

namespace velutrin::platform {
namespace {

constexpr const char* kDevice = "default";
constexpr unsigned kPreferredRate = 48000;
// 20 ms periods: short enough for live segmenting, long enough not to spin.
constexpr unsigned kPeriodMicros = 20000;
// How long the reader waits for data before it looks at its stop flag again.
constexpr int kWaitMillis = 50;

std::string alsa_error(int code) { return snd_strerror(code); }

struct PcmCloser {
  void operator()(snd_pcm_t* pcm) const {
    if (pcm != nullptr) snd_pcm_close(pcm);
  }
};
using PcmHandle = std::unique_ptr<snd_pcm_t, PcmCloser>;

struct HwParamsFree {
  void operator()(snd_pcm_hw_params_t* params) const { snd_pcm_hw_params_free(params); }
};
using HwParams = std::unique_ptr<snd_pcm_hw_params_t, HwParamsFree>;

Result<PcmHandle> open_capture(int mode) {
  snd_pcm_t* raw = nullptr;
  if (const int rc = snd_pcm_open(&raw, kDevice, SND_PCM_STREAM_CAPTURE, mode); rc < 0) return fail(alsa_error(rc));
  return PcmHandle(raw);
}

Result<HwParams> any_params(snd_pcm_t* pcm) {
  snd_pcm_hw_params_t* raw = nullptr;
  if (const int rc = snd_pcm_hw_params_malloc(&raw); rc < 0) return fail(alsa_error(rc));
  HwParams params(raw);
  if (const int rc = snd_pcm_hw_params_any(pcm, params.get()); rc < 0) return fail(alsa_error(rc));
  if (const int rc = snd_pcm_hw_params_set_access(pcm, params.get(), SND_PCM_ACCESS_RW_INTERLEAVED); rc < 0) {
    return fail(alsa_error(rc));
  }
  return params;
}

snd_pcm_format_t alsa_format(SampleFormat format) {
  switch (format) {
    case SampleFormat::f32: return SND_PCM_FORMAT_FLOAT_LE;
    case SampleFormat::u16: return SND_PCM_FORMAT_U16_LE;
    default: return SND_PCM_FORMAT_S16_LE;
  }
}

Result<AudioInputConfig> query_config(snd_pcm_t* pcm) {
  auto params = any_params(pcm);
  if (!params) return fail(params.error());
  AudioInputConfig config;
  bool found = false;
  for (const SampleFormat format : {SampleFormat::i16, SampleFormat::f32, SampleFormat::u16}) {
    if (snd_pcm_hw_params_test_format(pcm, params->get(), alsa_format(format)) == 0) {
      config.format = format;
      found = true;
      break;
    }
  }
  if (!found) return fail("the device offers none of the formats S16, F32 and U16");
  unsigned channels = 0;
  if (const int rc = snd_pcm_hw_params_get_channels_min(params->get(), &channels); rc < 0) {
    return fail(alsa_error(rc));
  }
  config.channels = static_cast<std::uint16_t>(channels == 0 ? 1 : channels);
  unsigned rate = kPreferredRate;
  int dir = 0;
  if (const int rc = snd_pcm_hw_params_set_rate_near(pcm, params->get(), &rate, &dir); rc < 0) {
    return fail(alsa_error(rc));
  }
  config.sample_rate = rate;
  return config;
}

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
        if (on_error_) on_error_(alsa_error(static_cast<int>(got)));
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
    return query_config(pcm->get());
  }

  Result<std::unique_ptr<AudioInputStream>> build_input_stream(const AudioInputConfig& config,
                                                               AudioDataCallback on_data,
                                                               AudioErrorCallback on_error) override {
    if (config.channels == 0 || config.sample_rate == 0) return fail("the device reported no channels or no rate");
    auto pcm = open_capture(SND_PCM_NONBLOCK);
    if (!pcm) return fail(pcm.error());
    auto params = any_params(pcm->get());
    if (!params) return fail(params.error());
    snd_pcm_t* handle = pcm->get();
    snd_pcm_hw_params_t* hw = params->get();
    if (const int rc = snd_pcm_hw_params_set_format(handle, hw, alsa_format(config.format)); rc < 0) {
      return fail(alsa_error(rc));
    }
    if (const int rc = snd_pcm_hw_params_set_channels(handle, hw, config.channels); rc < 0) {
      return fail(alsa_error(rc));
    }
    if (const int rc = snd_pcm_hw_params_set_rate(handle, hw, config.sample_rate, 0); rc < 0) {
      return fail(alsa_error(rc));
    }
    unsigned period = kPeriodMicros;
    int dir = 0;
    (void)snd_pcm_hw_params_set_period_time_near(handle, hw, &period, &dir);
    if (const int rc = snd_pcm_hw_params(handle, hw); rc < 0) return fail(alsa_error(rc));
    snd_pcm_uframes_t period_frames = 0;
    if (snd_pcm_hw_params_get_period_size(hw, &period_frames, &dir) < 0 || period_frames == 0) {
      period_frames = config.sample_rate / 50;
    }
    return std::unique_ptr<AudioInputStream>(std::make_unique<AlsaInputStream>(
        std::move(*pcm), config, period_frames, std::move(on_data), std::move(on_error)));
  }
};

}  // namespace

std::unique_ptr<AudioCapture> make_system_audio_capture() { return std::make_unique<AlsaAudioCapture>(); }

}  // namespace velutrin::platform
