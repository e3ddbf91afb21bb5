#include "platform/sim/sim_audio_output.h"

#include <atomic>
#include <variant>

namespace velutrin::platform::sim {
namespace {

// A sound card's period: the stream asks for this much audio at a time.
constexpr Millis kPeriod{10};

}  // namespace

class SimAudioOutput::Stream final : public AudioOutputStream {
 public:
  Stream(SimAudioOutput& owner, std::size_t index, AudioOutputConfig config, AudioFillCallback on_fill,
         AudioErrorCallback on_error)
      : owner_(owner),
        index_(index),
        config_(config),
        on_fill_(std::move(on_fill)),
        on_error_(std::move(on_error)),
        wake_(owner.sleeper_.make_wake_signal()) {}
  ~Stream() override {
    stop_.store(true);
    wake_->notify();
    thread_.join();
    const std::lock_guard lock(owner_.mutex_);
    owner_.streams_[index_].closed = true;
    --owner_.open_;
  }

  Status play() override {
    std::optional<std::string> stream_error;
    {
      const std::lock_guard lock(owner_.mutex_);
      if (owner_.script_.play_error) return fail(*owner_.script_.play_error);
      stream_error = owner_.script_.stream_error;
    }
    if (thread_.joinable()) return ok();
    auto thread = owner_.spawner_.spawn({"sim audio output", 0, {}}, [this, stream_error] { run(stream_error); });
    if (!thread) return fail(thread.error());
    thread_ = std::move(*thread);
    return ok();
  }

 private:
  void run(const std::optional<std::string>& stream_error) {
    if (stream_error && on_error_) on_error_(*stream_error);
    const std::size_t samples = config_.sample_rate / 100 * config_.channels;
    std::vector<std::uint8_t> bytes(samples * (config_.format == SampleFormat::f32 ? 4U : 2U));
    while (!stop_.load()) {
      if (wake_->wait_for(kPeriod) || stop_.load()) continue;
      const AudioOutputBuffer buffer = audio_output_buffer_of(bytes.data(), samples, config_.format);
      on_fill_(buffer);
      const std::lock_guard lock(owner_.mutex_);
      auto& played = owner_.streams_[index_].samples;
      std::visit([&](auto span) { played.insert(played.end(), span.begin(), span.end()); }, buffer);
    }
  }

  SimAudioOutput& owner_;
  std::size_t index_;
  AudioOutputConfig config_;
  AudioFillCallback on_fill_;
  AudioErrorCallback on_error_;
  std::unique_ptr<WakeSignal> wake_;
  std::atomic<bool> stop_{false};
  Thread thread_;
};

void SimAudioOutput::set_script(Script script) {
  const std::lock_guard lock(mutex_);
  script_ = std::move(script);
}

bool SimAudioOutput::has_default_output_device() {
  const std::lock_guard lock(mutex_);
  return script_.present;
}

Result<AudioOutputConfig> SimAudioOutput::default_output_config() {
  const std::lock_guard lock(mutex_);
  if (!script_.present) return fail("no device");
  return script_.config;
}

Result<std::unique_ptr<AudioOutputStream>> SimAudioOutput::build_output_stream(const AudioOutputConfig& config,
                                                                               AudioFillCallback on_fill,
                                                                               AudioErrorCallback on_error) {
  const std::lock_guard lock(mutex_);
  if (!script_.present) return fail("no device");
  if (script_.open_error) return fail(*script_.open_error);
  if (!output_format_supported(config.format) || config.channels == 0 || config.sample_rate == 0) {
    return fail("the device cannot play this format");
  }
  streams_.push_back({config, {}, false});
  ++open_;
  return std::unique_ptr<AudioOutputStream>(
      std::make_unique<Stream>(*this, streams_.size() - 1, config, std::move(on_fill), std::move(on_error)));
}

Result<bool> SimAudioOutput::default_output_muted() {
  const std::lock_guard lock(mutex_);
  if (script_.mute_read_error) return fail(*script_.mute_read_error);
  return muted_;
}

Status SimAudioOutput::set_default_output_muted(bool muted) {
  const std::lock_guard lock(mutex_);
  mute_requests_.push_back(muted);
  if (script_.mute_write_error) return fail(*script_.mute_write_error);
  muted_ = muted;
  return ok();
}

void SimAudioOutput::set_muted_by_user(bool muted) {
  const std::lock_guard lock(mutex_);
  muted_ = muted;
}

bool SimAudioOutput::muted() const {
  const std::lock_guard lock(mutex_);
  return muted_;
}

std::vector<bool> SimAudioOutput::mute_requests() const {
  const std::lock_guard lock(mutex_);
  return mute_requests_;
}

std::vector<SimAudioOutput::PlayedStream> SimAudioOutput::streams() const {
  const std::lock_guard lock(mutex_);
  return streams_;
}

int SimAudioOutput::open_streams() const {
  const std::lock_guard lock(mutex_);
  return open_;
}

}  // namespace velutrin::platform::sim
