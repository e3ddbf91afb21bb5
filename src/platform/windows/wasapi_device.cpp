/*
 * Finds the default audio endpoint, activates a client on it and translates its mix format into
 * the program's own config. has_default_device and default_mix_config enter a COM apartment for
 * the call, while the other functions that use COM expect the caller to hold one. A config read by
 * default_mix_config can go stale before a stream opens, so open_shared_client reads the format
 * again and compares the two. Failed COM calls come back as a result that carries the HRESULT as
 * text.
 */
#include "platform/windows/wasapi_device.h"

#include <cstdio>
#include <memory>

#include "platform/windows/com_apartment.h"

namespace velutrin::platform::wasapi {

using Microsoft::WRL::ComPtr;

std::string hresult_text(HRESULT hr) {
  char text[32];
  // E_FAIL, for example, gives "HRESULT 0x80004005": 18 characters and the terminator, well within
  // the 32 bytes.
  std::snprintf(text, sizeof text, "HRESULT 0x%08lX", static_cast<unsigned long>(hr));
  return text;
}

std::string stream_error_text(HRESULT hr) {
  return hr == AUDCLNT_E_DEVICE_INVALIDATED ? std::string("The audio device was removed") : hresult_text(hr);
}

Result<ComPtr<IMMDevice>> default_device(EDataFlow flow, ERole role) {
  ComPtr<IMMDeviceEnumerator> enumerator;
  HRESULT hr = CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL, IID_PPV_ARGS(&enumerator));
  if (FAILED(hr)) return fail(hresult_text(hr));
  ComPtr<IMMDevice> device;
  hr = enumerator->GetDefaultAudioEndpoint(flow, role, &device);
  if (FAILED(hr) || !device) return fail(hresult_text(hr));
  return device;
}

Result<ComPtr<IAudioClient>> activate_client(IMMDevice* device) {
  ComPtr<IAudioClient> client;
  const HRESULT hr = device->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr, &client);
  if (FAILED(hr)) return fail(hresult_text(hr));
  return client;
}

SampleFormat format_of(const WAVEFORMATEX& wave) {
  bool is_float = wave.wFormatTag == WAVE_FORMAT_IEEE_FLOAT;
  WORD bits = wave.wBitsPerSample;
  // The extensible form adds 22 bytes behind WAVEFORMATEX, and cbSize tells whether they are
  // there. Without this test the cast below could read past the end of the structure.
  if (wave.wFormatTag == WAVE_FORMAT_EXTENSIBLE && wave.cbSize >= 22) {
    const auto& extensible = reinterpret_cast<const WAVEFORMATEXTENSIBLE&>(wave);
    // A sub-format GUID carries the plain format tag in its first field.
    is_float = extensible.SubFormat.Data1 == WAVE_FORMAT_IEEE_FLOAT;
    // 24 valid bits in a 32-bit container are reported as i24. Other valid-bit counts are ignored,
    // so 32 valid bits in the same container fall through to i32.
    if (extensible.Samples.wValidBitsPerSample != 0 && bits == 32 && !is_float &&
        extensible.Samples.wValidBitsPerSample == 24) {
      bits = 24;
    }
  }
  // Float formats are settled here, so the switch below sees integer widths only.
  if (is_float) return bits == 64 ? SampleFormat::f64 : SampleFormat::f32;
  switch (bits) {
    case 8: return SampleFormat::u8;
    case 16: return SampleFormat::i16;
    case 24: return SampleFormat::i24;
    case 64: return SampleFormat::i64;
    default: return SampleFormat::i32;
  }
}

Result<AudioInputConfig> mix_config(IAudioClient* client) {
  WAVEFORMATEX* raw = nullptr;
  const HRESULT hr = client->GetMixFormat(&raw);
  if (FAILED(hr) || raw == nullptr) return fail(hresult_text(hr));
  // GetMixFormat allocates the structure with the COM task allocator, so CoTaskMemFree has to
  // release it, not delete.
  const std::unique_ptr<WAVEFORMATEX, CoTaskFree> wave(raw);
  return AudioInputConfig{wave->nChannels, wave->nSamplesPerSec, format_of(*wave)};
}

bool has_default_device(EDataFlow flow) {
  const windows::ComApartment apartment(COINIT_MULTITHREADED);
  return apartment.usable() && default_device(flow).has_value();
}

Result<AudioInputConfig> default_mix_config(EDataFlow flow) {
  // Declared first so that it is destroyed last: the device and client below must be released
  // before the thread leaves the apartment.
  const windows::ComApartment apartment(COINIT_MULTITHREADED);
  if (!apartment.usable()) return fail(hresult_text(apartment.result()));
  auto device = default_device(flow);
  if (!device) return fail(device.error());
  auto client = activate_client(device->Get());
  if (!client) return fail(client.error());
  return mix_config(client->Get());
}

// Activates a new client each time, because an audio client can be initialised only once. The
// caller's apartment must outlast the returned client.
Result<ComPtr<IAudioClient>> open_shared_client(EDataFlow flow, const AudioInputConfig& expected,
                                                REFERENCE_TIME buffer_duration) {
  auto device = default_device(flow);
  if (!device) return fail(device.error());
  auto client = activate_client(device->Get());
  if (!client) return fail(client.error());
  WAVEFORMATEX* raw = nullptr;
  HRESULT hr = (*client)->GetMixFormat(&raw);
  if (FAILED(hr) || raw == nullptr) return fail(hresult_text(hr));
  const std::unique_ptr<WAVEFORMATEX, CoTaskFree> wave(raw);
  // For example, if the user switched from a 48000 Hz to a 44100 Hz device since `expected` was
  // read, the open stops here instead of delivering samples at the wrong rate.
  if (wave->nChannels != expected.channels || wave->nSamplesPerSec != expected.sample_rate ||
      format_of(*wave) != expected.format) {
    return fail("the device's format changed");
  }
  // The stream flags are 0, so no event signals the buffer and the streams have to poll. The
  // period must be 0 in shared mode.
  hr = (*client)->Initialize(AUDCLNT_SHAREMODE_SHARED, 0, buffer_duration, 0, wave.get(), nullptr);
  if (FAILED(hr)) return fail(hresult_text(hr));
  return client;
}

}  // namespace velutrin::platform::wasapi
