#include "platform/linux/alsa_pcm.h"

namespace velutrin::platform::alsa {
namespace {

constexpr unsigned kPreferredRate = 48000;

}  // namespace

std::string error_text(int code) { return snd_strerror(code); }

Result<PcmHandle> open_default(snd_pcm_stream_t direction, int mode) {
  snd_pcm_t* raw = nullptr;
  if (const int rc = snd_pcm_open(&raw, kDefaultDevice, direction, mode); rc < 0) return fail(error_text(rc));
  return PcmHandle(raw);
}

Result<HwParams> any_params(snd_pcm_t* pcm) {
  snd_pcm_hw_params_t* raw = nullptr;
  if (const int rc = snd_pcm_hw_params_malloc(&raw); rc < 0) return fail(error_text(rc));
  HwParams params(raw);
  if (const int rc = snd_pcm_hw_params_any(pcm, params.get()); rc < 0) return fail(error_text(rc));
  if (const int rc = snd_pcm_hw_params_set_access(pcm, params.get(), SND_PCM_ACCESS_RW_INTERLEAVED); rc < 0) {
    return fail(error_text(rc));
  }
  return params;
}

snd_pcm_format_t format_of(SampleFormat format) {
  switch (format) {
    case SampleFormat::f32: return SND_PCM_FORMAT_FLOAT_LE;
    case SampleFormat::u16: return SND_PCM_FORMAT_U16_LE;
    default: return SND_PCM_FORMAT_S16_LE;
  }
}

Result<AudioInputConfig> preferred_config(snd_pcm_t* pcm) {
  auto params = any_params(pcm);
  if (!params) return fail(params.error());
  AudioInputConfig config;
  bool found = false;
  for (const SampleFormat format : {SampleFormat::i16, SampleFormat::f32, SampleFormat::u16}) {
    if (snd_pcm_hw_params_test_format(pcm, params->get(), format_of(format)) == 0) {
      config.format = format;
      found = true;
      break;
    }
  }
  if (!found) return fail("the device offers none of the formats S16, F32 and U16");
  unsigned channels = 0;
  if (const int rc = snd_pcm_hw_params_get_channels_min(params->get(), &channels); rc < 0) {
    return fail(error_text(rc));
  }
  config.channels = static_cast<std::uint16_t>(channels == 0 ? 1 : channels);
  unsigned rate = kPreferredRate;
  int dir = 0;
  if (const int rc = snd_pcm_hw_params_set_rate_near(pcm, params->get(), &rate, &dir); rc < 0) {
    return fail(error_text(rc));
  }
  config.sample_rate = rate;
  return config;
}

Result<snd_pcm_uframes_t> apply_config(snd_pcm_t* pcm, const AudioInputConfig& config, unsigned period_micros,
                                       unsigned buffer_micros) {
  auto params = any_params(pcm);
  if (!params) return fail(params.error());
  snd_pcm_hw_params_t* hw = params->get();
  if (const int rc = snd_pcm_hw_params_set_format(pcm, hw, format_of(config.format)); rc < 0) {
    return fail(error_text(rc));
  }
  if (const int rc = snd_pcm_hw_params_set_channels(pcm, hw, config.channels); rc < 0) return fail(error_text(rc));
  if (const int rc = snd_pcm_hw_params_set_rate(pcm, hw, config.sample_rate, 0); rc < 0) {
    return fail(error_text(rc));
  }
  unsigned period = period_micros;
  int dir = 0;
  (void)snd_pcm_hw_params_set_period_time_near(pcm, hw, &period, &dir);
  if (buffer_micros != 0) {
    unsigned buffer = buffer_micros;
    (void)snd_pcm_hw_params_set_buffer_time_near(pcm, hw, &buffer, &dir);
  }
  if (const int rc = snd_pcm_hw_params(pcm, hw); rc < 0) return fail(error_text(rc));
  snd_pcm_uframes_t period_frames = 0;
  if (snd_pcm_hw_params_get_period_size(hw, &period_frames, &dir) < 0 || period_frames == 0) {
    period_frames = config.sample_rate / 50;
  }
  return period_frames;
}

}  // namespace velutrin::platform::alsa
