// What the WASAPI microphone and speaker share: the default endpoint of one
// direction, its audio client and the mix format read as our own config.
// Callers hold a COM apartment on the calling thread.
#pragma once

#include <windows.h>
// windows.h first: the audio headers rely on its types.
#include <audioclient.h>
#include <mmdeviceapi.h>
#include <mmreg.h>
#include <wrl/client.h>

#include <string>

#include "common/result.h"
#include "platform/audio_capture.h"

namespace velutrin::platform::wasapi {

[[nodiscard]] std::string hresult_text(HRESULT hr);
// The text a stream's error callback gets for a failure while it runs.
[[nodiscard]] std::string stream_error_text(HRESULT hr);

struct CoTaskFree {
  void operator()(void* memory) const { CoTaskMemFree(memory); }
};

// The default endpoint for `flow` (eCapture, eRender) in `role`: the
// console role for the streams, as the system's own default device.
[[nodiscard]] Result<Microsoft::WRL::ComPtr<IMMDevice>> default_device(EDataFlow flow, ERole role = eConsole);
[[nodiscard]] Result<Microsoft::WRL::ComPtr<IAudioClient>> activate_client(IMMDevice* device);
[[nodiscard]] SampleFormat format_of(const WAVEFORMATEX& wave);
// The client's shared-mode mix format.
[[nodiscard]] Result<AudioInputConfig> mix_config(IAudioClient* client);
// For callers on any thread: each enters the multithreaded apartment for the
// call itself.
[[nodiscard]] bool has_default_device(EDataFlow flow);
[[nodiscard]] Result<AudioInputConfig> default_mix_config(EDataFlow flow);
// The default endpoint of `flow` initialised in shared mode with its mix
// format, refused when that is no longer `expected` (the stream's buffers
// are laid out for it).
[[nodiscard]] Result<Microsoft::WRL::ComPtr<IAudioClient>> open_shared_client(EDataFlow flow,
                                                                              const AudioInputConfig& expected,
                                                                              REFERENCE_TIME buffer_duration);

}  // namespace velutrin::platform::wasapi
