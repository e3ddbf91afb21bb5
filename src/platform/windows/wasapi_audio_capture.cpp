// The default microphone through WASAPI in shared mode, in the endpoint's mix
// format. Every COM object of a stream lives on the stream's own thread (in
// the multithreaded apartment), so nothing crosses apartments.
#include <atomic>
#include <cstdint>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio_capture.h"
#include "platform/windows/com_apartment.h"
#include "platform/windows/wasapi_device.h"

namespace velutrin::platform {
namespace {

using Microsoft::WRL::ComPtr;
using windows::ComApartment;

using wasapi::activate_client;
using wasapi::hresult_text;
using wasapi::mix_config;

// 100 ns units: a 200 ms shared-mode buffer, polled every 10 ms.
constexpr REFERENCE_TIME kBufferDuration = 2'000'000;
constexpr DWORD kPollMillis = 10;

Result<ComPtr<IMMDevice>> default_capture_device() { return wasapi::default_device(eCapture); }

class WasapiInputStream final : public AudioInputStream {
 public:
  WasapiInputStream(AudioInputConfig config, AudioDataCallback on_data, AudioErrorCallback on_error)
      : config_(config), on_data_(std::move(on_data)), on_error_(std::move(on_error)) {}
  ~WasapiInputStream() override {
    stop_.store(true);
    if (thread_.joinable()) thread_.join();
  }

  // Starts the stream's thread and waits until it has opened the device.
  Status open() {
    std::promise<Status> opened;
    auto result = opened.get_future();
    thread_ = std::thread([this, &opened] { run(opened); });
    return result.get();
  }

  Status play() override {
    playing_.store(true);
    return ok();
  }
  Status pause() override {
    playing_.store(false);
    return ok();
  }

 private:
  void run(std::promise<Status>& opened) {
    const ComApartment apartment(COINIT_MULTITHREADED);
    if (!apartment.usable()) {
      opened.set_value(fail(hresult_text(apartment.result())));
      return;
    }
    auto client = wasapi::open_shared_client(eCapture, config_, kBufferDuration);
    if (!client) {
      opened.set_value(fail(client.error()));
      return;
    }
    ComPtr<IAudioCaptureClient> capture;
    const HRESULT hr = (*client)->GetService(IID_PPV_ARGS(&capture));
    if (FAILED(hr)) {
      opened.set_value(fail(hresult_text(hr)));
      return;
    }
    UINT32 buffer_frames = 0;
    (void)(*client)->GetBufferSize(&buffer_frames);
    // Silence for packets the system marks silent, sized once.
    silence_.assign(static_cast<std::size_t>(buffer_frames) * config_.channels * sample_bytes(), 0);
    opened.set_value(ok());
    loop(client->Get(), capture.Get());
  }

  [[nodiscard]] std::size_t sample_bytes() const { return config_.format == SampleFormat::f32 ? 4U : 2U; }

  void loop(IAudioClient* client, IAudioCaptureClient* capture) {
    bool started = false;
    bool failed = false;
    while (!stop_.load()) {
      const bool want = playing_.load() && !failed;
      if (want != started) {
        const HRESULT hr = want ? client->Start() : client->Stop();
        if (FAILED(hr) && want) {
          failed = true;
          report(hr);
          continue;
        }
        started = want;
      }
      Sleep(kPollMillis);
      if (!started) continue;
      const HRESULT hr = drain(capture);
      if (FAILED(hr)) {
        failed = true;
        (void)client->Stop();
        started = false;
        report(hr);
      }
    }
    if (started) (void)client->Stop();
  }

  HRESULT drain(IAudioCaptureClient* capture) {
    UINT32 packet = 0;
    HRESULT hr = capture->GetNextPacketSize(&packet);
    while (SUCCEEDED(hr) && packet != 0) {
      BYTE* data = nullptr;
      UINT32 frames = 0;
      DWORD flags = 0;
      hr = capture->GetBuffer(&data, &frames, &flags, nullptr, nullptr);
      if (FAILED(hr)) return hr;
      const std::size_t samples = static_cast<std::size_t>(frames) * config_.channels;
      const BYTE* source = data;
      if ((flags & AUDCLNT_BUFFERFLAGS_SILENT) != 0 && samples * sample_bytes() <= silence_.size()) {
        source = silence_.data();
      }
      deliver(source, samples);
      hr = capture->ReleaseBuffer(frames);
      if (FAILED(hr)) return hr;
      hr = capture->GetNextPacketSize(&packet);
    }
    return hr;
  }

  void deliver(const BYTE* data, std::size_t samples) { on_data_(audio_buffer_of(data, samples, config_.format)); }

  void report(HRESULT hr) {
    if (!on_error_) return;
    on_error_(hr == AUDCLNT_E_DEVICE_INVALIDATED ? std::string("The audio device was removed") : hresult_text(hr));
  }

  AudioInputConfig config_;
  AudioDataCallback on_data_;
  AudioErrorCallback on_error_;
  std::vector<BYTE> silence_;
  std::atomic<bool> playing_{false};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

class WasapiAudioCapture final : public AudioCapture {
 public:
  bool has_default_input_device() override {
    const ComApartment apartment(COINIT_MULTITHREADED);
    return apartment.usable() && default_capture_device().has_value();
  }

  Result<AudioInputConfig> default_input_config() override {
    const ComApartment apartment(COINIT_MULTITHREADED);
    if (!apartment.usable()) return fail(hresult_text(apartment.result()));
    auto device = default_capture_device();
    if (!device) return fail(device.error());
    auto client = activate_client(device->Get());
    if (!client) return fail(client.error());
    return mix_config(client->Get());
  }

  Result<std::unique_ptr<AudioInputStream>> build_input_stream(const AudioInputConfig& config,
                                                               AudioDataCallback on_data,
                                                               AudioErrorCallback on_error) override {
    if (config.channels == 0 || config.sample_rate == 0) return fail("the device reported no channels or no rate");
    if (config.format != SampleFormat::f32 && config.format != SampleFormat::i16 &&
        config.format != SampleFormat::u16) {
      return fail(std::string("unsupported sample format ") + std::string(sample_format_name(config.format)));
    }
    auto stream = std::make_unique<WasapiInputStream>(config, std::move(on_data), std::move(on_error));
    if (auto opened = stream->open(); !opened) return fail(opened.error());
    return std::unique_ptr<AudioInputStream>(std::move(stream));
  }
};

}  // namespace

std::unique_ptr<AudioCapture> make_system_audio_capture() { return std::make_unique<WasapiAudioCapture>(); }

}  // namespace velutrin::platform
