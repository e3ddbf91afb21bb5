/*
 * Stands in for an audio input device whose presence, format and failures come from a script.
 * build_input_stream hands out a stream and notes it as the open one; deliver() and disappear()
 * then call that stream's callbacks on the caller's thread. Streams use the microphone's mutex
 * through a reference, so the microphone has to outlive them.
 */
#include "platform/sim/sim_microphone.h"

namespace velutrin::platform::sim {

class SimMicrophone::Stream final : public AudioInputStream {
 public:
  Stream(SimMicrophone& owner, AudioDataCallback on_data, AudioErrorCallback on_error)
      : owner_(owner), on_data_(std::move(on_data)), on_error_(std::move(on_error)) {}
  ~Stream() override {
    const std::lock_guard lock(owner_.mutex_);
    // A newer stream may have taken the place since, and closing the old one must not unregister
    // it.
    if (owner_.open_ == this) owner_.open_ = nullptr;
  }
  Status play() override {
    const std::lock_guard lock(owner_.mutex_);
    // A scripted failure leaves playing_ as it was.
    if (owner_.script_.play_error) return fail(*owner_.script_.play_error);
    playing_ = true;
    return ok();
  }
  Status pause() override {
    const std::lock_guard lock(owner_.mutex_);
    playing_ = false;
    return ok();
  }

  SimMicrophone& owner_;
  AudioDataCallback on_data_;
  AudioErrorCallback on_error_;
  bool playing_{false};
};

void SimMicrophone::set_script(Script script) {
  const std::lock_guard lock(mutex_);
  script_ = std::move(script);
}

bool SimMicrophone::has_default_input_device() {
  const std::lock_guard lock(mutex_);
  return script_.present;
}

Result<AudioInputConfig> SimMicrophone::default_input_config() {
  const std::lock_guard lock(mutex_);
  if (!script_.present) return fail("no device");
  return script_.config;
}

Result<std::unique_ptr<AudioInputStream>> SimMicrophone::build_input_stream(const AudioInputConfig&,
                                                                            AudioDataCallback on_data,
                                                                            AudioErrorCallback on_error) {
  const std::lock_guard lock(mutex_);
  if (!script_.present) return fail("no device");
  if (script_.open_error) return fail(*script_.open_error);
  auto stream = std::make_unique<Stream>(*this, std::move(on_data), std::move(on_error));
  // The newest stream takes over; an earlier one still alive gets no more buffers. Failed openings
  // return before this and are not counted.
  open_ = stream.get();
  ++opened_;
  return std::unique_ptr<AudioInputStream>(std::move(stream));
}

bool SimMicrophone::deliver(const AudioBuffer& buffer) {
  // The callback runs under the lock, as an audio thread would run it before
  // a close could return: a stream closed meanwhile never sees the buffer.
  const std::lock_guard lock(mutex_);
  // False tells the caller that the buffer was dropped because no stream is open or it is paused.
  if (open_ == nullptr || !open_->playing_) return false;
  open_->on_data_(buffer);
  return true;
}

void SimMicrophone::disappear(std::string_view error_text) {
  const std::lock_guard lock(mutex_);
  // Cleared before the callback, so later openings fail. The stream itself stays registered until
  // its owner destroys it.
  script_.present = false;
  if (open_ != nullptr && open_->on_error_) open_->on_error_(error_text);
}

int SimMicrophone::streams_opened() const {
  const std::lock_guard lock(mutex_);
  return opened_;
}

bool SimMicrophone::stream_open() const {
  const std::lock_guard lock(mutex_);
  return open_ != nullptr;
}

bool SimMicrophone::stream_playing() const {
  const std::lock_guard lock(mutex_);
  return open_ != nullptr && open_->playing_;
}

}  // namespace velutrin::platform::sim
