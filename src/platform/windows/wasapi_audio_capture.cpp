// The default microphone through WASAPI in shared mode, in the endpoint's mix
// format. Every COM object of a stream lives on the stream's own thread (in
// the multithreaded apartment), so nothing crosses apartments.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio_capture.h"
#include "platform/windows/wasapi_stream.h"

namespace velutrin::platform {
namespace {

using wasapi::hresult_text;

// 100 ns units: a 200 ms shared-mode buffer, polled every 10 ms.
constexpr REFERENCE_TIME kBufferDuration = 2'000'000;
// Twenty polls fit into the 200 ms buffer, so a thread that wakes late still finds its packets
// there.
constexpr DWORD kPollMillis = 10;

using CaptureStream = wasapi::SharedStream<IAudioCaptureClient>;

// play() and pause() only set a flag; the stream's thread compares it with the real state in
// loop() and makes the COM calls itself. Both callbacks run on that thread. The thread captures
// `this`, so the object must stay at one address, which the unique_ptr in build_input_stream
// ensures.
class WasapiInputStream final : public AudioInputStream {
 public:
  WasapiInputStream(AudioInputConfig config, AudioDataCallback on_data, AudioErrorCallback on_error)
      : config_(config), on_data_(std::move(on_data)), on_error_(std::move(on_error)) {}
  // Joins the thread while the callbacks and buffers it uses still exist. The stream must not be
  // destroyed from inside one of its callbacks, since the thread would then join itself.
  ~WasapiInputStream() override { thread_.stop(); }

  // Starts the stream's thread and waits until it has opened the device.
  Status open() {
    return thread_.start<IAudioCaptureClient>(eCapture, config_, kBufferDuration,
                                              [this](CaptureStream& stream) { run(stream); });
  }

  // Success means only that the wish was recorded. A device that will not start is reported later
  // through the error callback.
  Status play() override {
    playing_.store(true);
    return ok();
  }
  Status pause() override {
    playing_.store(false);
    return ok();
  }

 private:
  // Runs on the stream's thread once the device is open. With 9600 frames, 2 channels and f32
  // samples, silence_ takes 9600 * 2 * 4 = 76800 bytes.
  void run(CaptureStream& stream) {
    // Silence for packets the system marks silent, sized once.
    silence_.assign(static_cast<std::size_t>(stream.buffer_frames) * config_.channels * sample_bytes(), 0);
    loop(stream.client.Get(), stream.service.Get());
  }

  // Two sizes are enough because build_input_stream lets only f32, i16 and u16 through; accepting
  // another format there means extending this too.
  [[nodiscard]] std::size_t sample_bytes() const { return config_.format == SampleFormat::f32 ? 4U : 2U; }

  void loop(IAudioClient* client, IAudioCaptureClient* capture) {
    bool started = false;
    bool failed = false;
    while (!thread_.stopping()) {
      // `failed` is never cleared, so after one error play() has no further effect on this stream.
      // The thread then idles until stop(), and the error is reported once instead of on every
      // poll.
      const bool want = playing_.load() && !failed;
      if (want != started) {
        const HRESULT hr = want ? client->Start() : client->Stop();
        if (FAILED(hr) && want) {
          failed = true;
          report(hr);
          // No sleep is needed here: with `failed` set the next round wants nothing started and
          // reaches Sleep() below.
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

  // Empties the queue on each poll, since several packets may have gathered during one sleep. Zero
  // frames in the next packet ends the loop.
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
      // The size test keeps deliver() from reading past the end of silence_.
      if ((flags & AUDCLNT_BUFFERFLAGS_SILENT) != 0 && samples * sample_bytes() <= silence_.size()) {
        source = silence_.data();
      }
      deliver(source, samples);
      // The packet memory belongs to the system again after this call, so delivery has to come
      // first, and a data callback that wants the samples later must copy them. The callback also
      // holds up the draining while it runs.
      hr = capture->ReleaseBuffer(frames);
      if (FAILED(hr)) return hr;
      hr = capture->GetNextPacketSize(&packet);
    }
    return hr;
  }

  void deliver(const BYTE* data, std::size_t samples) { on_data_(audio_buffer_of(data, samples, config_.format)); }

  void report(HRESULT hr) {
    if (on_error_) on_error_(wasapi::stream_error_text(hr));
  }

  AudioInputConfig config_;
  AudioDataCallback on_data_;
  AudioErrorCallback on_error_;
  std::vector<BYTE> silence_;
  std::atomic<bool> playing_{false};
  wasapi::StreamThread thread_;
};

class WasapiAudioCapture final : public AudioCapture {
 public:
  bool has_default_input_device() override { return wasapi::has_default_device(eCapture); }

  Result<AudioInputConfig> default_input_config() override { return wasapi::default_mix_config(eCapture); }

  Result<std::unique_ptr<AudioInputStream>> build_input_stream(const AudioInputConfig& config,
                                                               AudioDataCallback on_data,
                                                               AudioErrorCallback on_error) override {
    // Zero channels would make every packet zero samples long, so such a config is turned away
    // before a thread is started.
    if (config.channels == 0 || config.sample_rate == 0) return fail("the device reported no channels or no rate");
    if (config.format != SampleFormat::f32 && config.format != SampleFormat::i16 &&
        config.format != SampleFormat::u16) {
      return fail(std::string("unsupported sample format ") + std::string(sample_format_name(config.format)));
    }
    auto stream = std::make_unique<WasapiInputStream>(config, std::move(on_data), std::move(on_error));
    // On failure the unique_ptr destroys the stream, which joins the thread that has already given
    // up.
    if (auto opened = stream->open(); !opened) return fail(opened.error());
    return std::unique_ptr<AudioInputStream>(std::move(stream));
  }
};

}  // namespace

std::unique_ptr<AudioCapture> make_system_audio_capture() { return std::make_unique<WasapiAudioCapture>(); }

}  // namespace velutrin::platform
