// What the ALSA microphone and speaker share: the "default" device opened
// for one direction, its hardware parameters, and the format the program
// chooses among those the device offers.
#pragma once

#include <alsa/asoundlib.h>

#include <memory>
#include <string>

#include "common/result.h"
#include "platform/audio_capture.h"

namespace velutrin::platform::alsa {

inline constexpr const char* kDefaultDevice = "default";

[[nodiscard]] std::string error_text(int code);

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

[[nodiscard]] Result<PcmHandle> open_default(snd_pcm_stream_t direction, int mode);
// Every configuration of the device with interleaved read/write access.
[[nodiscard]] Result<HwParams> any_params(snd_pcm_t* pcm);
[[nodiscard]] snd_pcm_format_t format_of(SampleFormat format);
// The first of S16, F32 and U16 the device accepts, at its rate nearest to
// 48 kHz with the fewest channels it offers.
[[nodiscard]] Result<AudioInputConfig> preferred_config(snd_pcm_t* pcm);
// Applies `config` with periods near `period_micros` and, when given, a
// device buffer near `buffer_micros`; the period in frames.
[[nodiscard]] Result<snd_pcm_uframes_t> apply_config(snd_pcm_t* pcm, const AudioInputConfig& config,
                                                     unsigned period_micros, unsigned buffer_micros = 0);

}  // namespace velutrin::platform::alsa
