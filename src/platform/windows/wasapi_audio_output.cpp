// The default output through WASAPI in shared mode, in the endpoint's mix
// format, and its mute through the endpoint volume. As with the microphone,
// every COM object of a stream lives on the stream's own thread (in the
// multithreaded apartment), so nothing crosses apartments.
#include "platform/windows/wasapi_stream.h"
// The device header first: the volume header relies on its types.
#include <endpointvolume.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/audio_output.h"
#include "platform/windows/com_apartment.h"

namespace velutrin::platform {
namespace {

using Microsoft::WRL::ComPtr;
using wasapi::hresult_text;
using windows::ComApartment;

// 100 ns units: a 100 ms shared-mode buffer, topped up every 10 ms.
constexpr REFERENCE_TIME kBufferDuration = 1'000'000;
constexpr DWORD kPollMillis = 10;
// A closing stream lets the device play what it holds, for at most this long.
constexpr int kDrainPolls = 30;

using RenderStream = wasapi::SharedStream<IAudioRenderClient>;

class WasapiOutputStream final : public AudioOutputStream {
 public:
  WasapiOutputStream(AudioOutputConfig config, AudioFillCallback on_fill, AudioErrorCallback on_error)
      : config_(config), on_fill_(std::move(on_fill)), on_error_(std::move(on_error)) {}
  ~WasapiOutputStream() override { thread_.stop(); }

  // Starts the stream's thread and waits until it has opened the device.
  Status open() {
    return thread_.start<IAudioRenderClient>(eRender, config_, kBufferDuration, [this](RenderStream& stream) {
      loop(stream.client.Get(), stream.service.Get(), stream.buffer_frames);
    });
  }

  Status play() override {
    playing_.store(true);
    return ok();
  }

 private:
  void loop(IAudioClient* client, IAudioRenderClient* render, UINT32 buffer_frames) {
    bool started = false;
    while (!thread_.stopping()) {
      if (!playing_.load()) {
        Sleep(kPollMillis);
        continue;
      }
      if (HRESULT hr = top_up(client, render, buffer_frames); FAILED(hr)) {
        report(hr);
        break;
      }
      if (!started) {
        if (HRESULT hr = client->Start(); FAILED(hr)) {
          report(hr);
          return;
        }
        started = true;
      }
      Sleep(kPollMillis);
    }
    if (!started) return;
    // What the device holds is the end of the cue (or its silence): let it
    // play before the stream stops.
    for (int poll = 0; poll < kDrainPolls; ++poll) {
      UINT32 padding = 0;
      if (FAILED(client->GetCurrentPadding(&padding)) || padding == 0) break;
      Sleep(kPollMillis);
    }
    (void)client->Stop();
  }

  HRESULT top_up(IAudioClient* client, IAudioRenderClient* render, UINT32 buffer_frames) {
    UINT32 padding = 0;
    HRESULT hr = client->GetCurrentPadding(&padding);
    if (FAILED(hr)) return hr;
    const UINT32 frames = buffer_frames > padding ? buffer_frames - padding : 0;
    if (frames == 0) return S_OK;
    BYTE* data = nullptr;
    hr = render->GetBuffer(frames, &data);
    if (FAILED(hr)) return hr;
    on_fill_(audio_output_buffer_of(data, static_cast<std::size_t>(frames) * config_.channels, config_.format));
    return render->ReleaseBuffer(frames, 0);
  }

  void report(HRESULT hr) {
    if (on_error_) on_error_(wasapi::stream_error_text(hr));
  }

  AudioOutputConfig config_;
  AudioFillCallback on_fill_;
  AudioErrorCallback on_error_;
  std::atomic<bool> playing_{false};
  wasapi::StreamThread thread_;
};

// The mute goes to the default device of the multimedia role, the one the
// system plays music and other media on while dictation records.
Result<ComPtr<IAudioEndpointVolume>> default_endpoint_volume() {
  auto device = wasapi::default_device(eRender, eMultimedia);
  if (!device) return fail(device.error());
  ComPtr<IAudioEndpointVolume> volume;
  const HRESULT hr = (*device)->Activate(__uuidof(IAudioEndpointVolume), CLSCTX_ALL, nullptr, &volume);
  if (FAILED(hr)) return fail(hresult_text(hr));
  return volume;
}

class WasapiAudioOutput final : public AudioOutput {
 public:
  bool has_default_output_device() override { return wasapi::has_default_device(eRender); }

  Result<AudioOutputConfig> default_output_config() override { return wasapi::default_mix_config(eRender); }

  Result<std::unique_ptr<AudioOutputStream>> build_output_stream(const AudioOutputConfig& config,
                                                                 AudioFillCallback on_fill,
                                                                 AudioErrorCallback on_error) override {
    if (config.channels == 0 || config.sample_rate == 0) return fail("the device reported no channels or no rate");
    if (!output_format_supported(config.format)) {
      return fail(std::string("unsupported sample format ") + std::string(sample_format_name(config.format)));
    }
    auto stream = std::make_unique<WasapiOutputStream>(config, std::move(on_fill), std::move(on_error));
    if (auto opened = stream->open(); !opened) return fail(opened.error());
    return std::unique_ptr<AudioOutputStream>(std::move(stream));
  }

  Result<bool> default_output_muted() override {
    const ComApartment apartment(COINIT_MULTITHREADED);
    if (!apartment.usable()) return fail(hresult_text(apartment.result()));
    auto volume = default_endpoint_volume();
    if (!volume) return fail(volume.error());
    BOOL muted = FALSE;
    if (const HRESULT hr = (*volume)->GetMute(&muted); FAILED(hr)) return fail(hresult_text(hr));
    return muted != FALSE;
  }

  Status set_default_output_muted(bool muted) override {
    const ComApartment apartment(COINIT_MULTITHREADED);
    if (!apartment.usable()) return fail(hresult_text(apartment.result()));
    auto volume = default_endpoint_volume();
    if (!volume) return fail(volume.error());
    if (const HRESULT hr = (*volume)->SetMute(muted ? TRUE : FALSE, nullptr); FAILED(hr)) {
      return fail(hresult_text(hr));
    }
    return ok();
  }
};

}  // namespace

std::unique_ptr<AudioOutput> make_system_audio_output() { return std::make_unique<WasapiAudioOutput>(); }

}  // namespace velutrin::platform
