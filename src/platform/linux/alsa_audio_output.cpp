// The default output through ALSA: cue tones on the "default" device, in the
// same format choice as the microphone, and the mute as the "Master" playback
// switch of the default mixer (or the first playback switch it has).
#include <alsa/asoundlib.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio_output.h"
#include "platform/linux/alsa_pcm.h"

namespace velutrin::platform {
namespace {

using alsa::error_text;
using alsa::PcmHandle;

// 20 ms periods in a buffer of about 80 ms: a closing stream plays out little.
constexpr unsigned kPeriodMicros = 20000;
constexpr unsigned kBufferMicros = 80000;
// How long the writer waits for room before it looks at its stop flag again.
constexpr int kWaitMillis = 50;
// The writer stays at most this many periods ahead of real time, so a device
// that never pushes back (ALSA's null device) is not flooded with silence.
constexpr int kPeriodsAhead = 3;

Result<PcmHandle> open_playback(int mode) { return alsa::open_default(SND_PCM_STREAM_PLAYBACK, mode); }

class AlsaOutputStream final : public AudioOutputStream {
 public:
  AlsaOutputStream(PcmHandle pcm, AudioOutputConfig config, std::size_t period_frames, AudioFillCallback on_fill,
                   AudioErrorCallback on_error)
      : pcm_(std::move(pcm)),
        config_(config),
        on_fill_(std::move(on_fill)),
        on_error_(std::move(on_error)),
        period_frames_(period_frames) {
    bytes_.resize(period_frames_ * config.channels * (config.format == SampleFormat::f32 ? 4U : 2U));
    thread_ = std::thread([this] { run(); });
  }
  ~AlsaOutputStream() override {
    stop_.store(true);
    running_.store(true);
    running_.notify_all();
    if (thread_.joinable()) thread_.join();
    // What the device holds (one short buffer) is played before the close.
    if (started_) {
      (void)snd_pcm_nonblock(pcm_.get(), 0);
      (void)snd_pcm_drain(pcm_.get());
    }
  }

  Status play() override {
    running_.store(true);
    running_.notify_all();
    return ok();
  }

 private:
  void run() {
    running_.wait(false);
    if (stop_.load()) return;
    started_ = true;
    const auto began = std::chrono::steady_clock::now();
    std::uint64_t frames_written = 0;
    while (!stop_.load()) {
      pace(began, frames_written);
      if (stop_.load()) break;
      on_fill_(audio_output_buffer_of(bytes_.data(), period_frames_ * config_.channels, config_.format));
      std::size_t offset = 0;
      while (offset < period_frames_ && !stop_.load()) {
        const std::size_t frame_bytes = bytes_.size() / period_frames_;
        snd_pcm_sframes_t put =
            snd_pcm_writei(pcm_.get(), bytes_.data() + offset * frame_bytes, period_frames_ - offset);
        if (put == -EAGAIN) {
          (void)snd_pcm_wait(pcm_.get(), kWaitMillis);
          continue;
        }
        if (put == -EPIPE || put == -ESTRPIPE || put == -EINTR) {
          put = snd_pcm_recover(pcm_.get(), static_cast<int>(put), 1);
          if (put >= 0) continue;
        }
        if (put < 0) {
          // A device gone away ends the stream; the owner closes it.
          if (on_error_) on_error_(error_text(static_cast<int>(put)));
          return;
        }
        offset += static_cast<std::size_t>(put);
      }
      frames_written += period_frames_;
    }
  }

  void pace(std::chrono::steady_clock::time_point began, std::uint64_t frames_written) const {
    const auto ahead_limit = static_cast<std::uint64_t>(kPeriodsAhead) * period_frames_;
    const auto elapsed = std::chrono::steady_clock::now() - began;
    const auto played = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count() * config_.sample_rate / 1'000'000);
    if (frames_written <= played + ahead_limit) return;
    const auto excess = frames_written - played - ahead_limit;
    std::this_thread::sleep_for(std::chrono::microseconds(excess * 1'000'000 / config_.sample_rate));
  }

  PcmHandle pcm_;
  AudioOutputConfig config_;
  AudioFillCallback on_fill_;
  AudioErrorCallback on_error_;
  std::size_t period_frames_;
  std::vector<std::uint8_t> bytes_;
  std::atomic<bool> running_{false};
  std::atomic<bool> stop_{false};
  bool started_{false};  // written by the writer before it ends; read after the join
  std::thread thread_;
};

struct MixerCloser {
  void operator()(snd_mixer_t* mixer) const { snd_mixer_close(mixer); }
};
using MixerHandle = std::unique_ptr<snd_mixer_t, MixerCloser>;

struct MuteSwitch {
  MixerHandle mixer;
  snd_mixer_elem_t* element{nullptr};  // owned by `mixer`
};

Result<MuteSwitch> default_mute_switch() {
  snd_mixer_t* raw = nullptr;
  if (const int rc = snd_mixer_open(&raw, 0); rc < 0) return fail(error_text(rc));
  MuteSwitch result{MixerHandle(raw), nullptr};
  snd_mixer_t* mixer = result.mixer.get();
  if (const int rc = snd_mixer_attach(mixer, alsa::kDefaultDevice); rc < 0) {
    return fail("the default output device has no mixer: " + error_text(rc));
  }
  if (const int rc = snd_mixer_selem_register(mixer, nullptr, nullptr); rc < 0) return fail(error_text(rc));
  if (const int rc = snd_mixer_load(mixer); rc < 0) return fail(error_text(rc));
  for (snd_mixer_elem_t* element = snd_mixer_first_elem(mixer); element != nullptr;
       element = snd_mixer_elem_next(element)) {
    if (!snd_mixer_selem_is_active(element) || !snd_mixer_selem_has_playback_switch(element)) continue;
    const std::string name = snd_mixer_selem_get_name(element);
    if (name == "Master") {
      result.element = element;
      break;
    }
    if (result.element == nullptr) result.element = element;
  }
  if (result.element == nullptr) return fail("the default output device has no mute switch");
  return result;
}

class AlsaAudioOutput final : public AudioOutput {
 public:
  bool has_default_output_device() override { return open_playback(SND_PCM_NONBLOCK).has_value(); }

  Result<AudioOutputConfig> default_output_config() override {
    auto pcm = open_playback(SND_PCM_NONBLOCK);
    if (!pcm) return fail(pcm.error());
    return alsa::preferred_config(pcm->get());
  }

  Result<std::unique_ptr<AudioOutputStream>> build_output_stream(const AudioOutputConfig& config,
                                                                 AudioFillCallback on_fill,
                                                                 AudioErrorCallback on_error) override {
    if (config.channels == 0 || config.sample_rate == 0) return fail("the device reported no channels or no rate");
    if (!output_format_supported(config.format)) {
      return fail("unsupported sample format " + std::string(sample_format_name(config.format)));
    }
    auto pcm = open_playback(SND_PCM_NONBLOCK);
    if (!pcm) return fail(pcm.error());
    auto period_frames = alsa::apply_config(pcm->get(), config, kPeriodMicros, kBufferMicros);
    if (!period_frames) return fail(period_frames.error());
    return std::unique_ptr<AudioOutputStream>(std::make_unique<AlsaOutputStream>(
        std::move(*pcm), config, *period_frames, std::move(on_fill), std::move(on_error)));
  }

  Result<bool> default_output_muted() override {
    auto found = default_mute_switch();
    if (!found) return fail(found.error());
    int on = 1;
    if (const int rc = snd_mixer_selem_get_playback_switch(found->element, SND_MIXER_SCHN_FRONT_LEFT, &on); rc < 0) {
      return fail(error_text(rc));
    }
    // The switch is "on" while sound passes.
    return on == 0;
  }

  Status set_default_output_muted(bool muted) override {
    auto found = default_mute_switch();
    if (!found) return fail(found.error());
    if (const int rc = snd_mixer_selem_set_playback_switch_all(found->element, muted ? 0 : 1); rc < 0) {
      return fail(error_text(rc));
    }
    return ok();
  }
};

}  // namespace

std::unique_ptr<AudioOutput> make_system_audio_output() { return std::make_unique<AlsaAudioOutput>(); }

}  // namespace velutrin::platform
