// What the WASAPI microphone and speaker streams share: the thread every COM
// object of a stream lives on (in the multithreaded apartment, so nothing
// crosses apartments) and the opening of the endpoint on that thread.
#pragma once

#include "platform/windows/wasapi_device.h"

#include <atomic>
#include <future>
#include <thread>
#include <utility>

#include "platform/windows/com_apartment.h"

namespace velutrin::platform::wasapi {

// An initialised shared-mode client with the service a stream reads or
// writes through (IAudioCaptureClient, IAudioRenderClient).
template <class Service>
struct SharedStream {
  Microsoft::WRL::ComPtr<IAudioClient> client;
  Microsoft::WRL::ComPtr<Service> service;
  UINT32 buffer_frames{0};
};

// Opens the default endpoint of `flow` for a stream; the calling thread holds
// the apartment the stream's objects will live in.
template <class Service>
[[nodiscard]] Result<SharedStream<Service>> open_shared_stream(EDataFlow flow, const AudioInputConfig& expected,
                                                               REFERENCE_TIME buffer_duration) {
  auto client = open_shared_client(flow, expected, buffer_duration);
  if (!client) return fail(client.error());
  SharedStream<Service> stream;
  stream.client = std::move(*client);
  HRESULT hr = stream.client->GetService(IID_PPV_ARGS(&stream.service));
  if (FAILED(hr)) return fail(hresult_text(hr));
  hr = stream.client->GetBufferSize(&stream.buffer_frames);
  if (FAILED(hr)) return fail(hresult_text(hr));
  return stream;
}

// A stream's own thread, owned and joined by the stream. start() enters the
// multithreaded apartment there, opens the endpoint, returns how that went
// and, once it went well, leaves the thread running `loop(stream)` until
// stop(); the loop polls stopping().
class StreamThread {
 public:
  StreamThread() = default;
  ~StreamThread() { stop(); }
  StreamThread(const StreamThread&) = delete;
  StreamThread& operator=(const StreamThread&) = delete;

  template <class Service, class Loop>
  Status start(EDataFlow flow, const AudioInputConfig& config, REFERENCE_TIME buffer_duration, Loop loop) {
    std::promise<Status> opened;
    auto result = opened.get_future();
    thread_ = std::thread([flow, config, buffer_duration, loop = std::move(loop), opened = std::move(opened)]() mutable {
      const windows::ComApartment apartment(COINIT_MULTITHREADED);
      if (!apartment.usable()) {
        opened.set_value(fail(hresult_text(apartment.result())));
        return;
      }
      auto stream = open_shared_stream<Service>(flow, config, buffer_duration);
      if (!stream) {
        opened.set_value(fail(stream.error()));
        return;
      }
      opened.set_value(ok());
      loop(*stream);
    });
    return result.get();
  }

  [[nodiscard]] bool stopping() const { return stop_.load(); }
  void stop() {
    stop_.store(true);
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace velutrin::platform::wasapi
