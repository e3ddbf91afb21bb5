/*
 * Opens the default input device and wires its stream to a sink that the audio thread feeds.
 * start_microphone_capture checks the device's format, builds the shared store and, in live mode,
 * the segmenter, then starts the stream. From there each buffer is converted to float if needed,
 * appended to the store up to the length limit and passed to the segmenter, whose closed phrases
 * go out through the live_phrase callback. The sink and the returned recording share the store and
 * segmenter, each behind its own mutex.
 */
#include "voice_dictation/microphone_capture.h"

#include <algorithm>
#include <atomic>
#include <span>
#include <variant>

namespace velutrin::voice_dictation {
namespace {

// At 48 kHz stereo this reserves 960,000 floats, a little under 4 MB.
constexpr std::size_t kReservedSeconds = 10;

// What the stream's callbacks hold: the recording's store and segmenter, and
// buffers sized at the start so that a buffer of the usual size allocates
// nothing.
class CaptureSink {
 public:
  CaptureSink(std::shared_ptr<SampleStore> store, std::shared_ptr<LockedSegmenter> segmenter,
              std::shared_ptr<LivePhrases> live, std::size_t max_samples, std::size_t scratch_samples,
              CaptureCallbacks callbacks)
      : store_(std::move(store)),
        segmenter_(std::move(segmenter)),
        live_(std::move(live)),
        max_samples_(max_samples),
        callbacks_(std::move(callbacks)) {
    scratch_.reserve(scratch_samples);
    closed_.reserve(4);
  }

  // Float buffers are passed on without a copy; integer ones are converted into scratch_, which
  // keeps its capacity when cleared and so allocates only for a buffer larger than any before.
  void on_buffer(const platform::AudioBuffer& buffer) {
    if (const auto* floats = std::get_if<std::span<const float>>(&buffer)) {
      push(*floats);
      return;
    }
    scratch_.clear();
    if (const auto* signed16 = std::get_if<std::span<const std::int16_t>>(&buffer)) {
      for (const std::int16_t x : *signed16) scratch_.push_back(sample_from_i16(x));
    } else if (const auto* unsigned16 = std::get_if<std::span<const std::uint16_t>>(&buffer)) {
      for (const std::uint16_t x : *unsigned16) scratch_.push_back(sample_from_u16(x));
    }
    push(scratch_);
  }

  void on_error(std::string_view text) {
    if (callbacks_.stream_error) callbacks_.stream_error("Microphone stream error: " + std::string(text));
  }

 private:
  void push(std::span<const float> samples) {
    bool limit = false;
    // When the lock is busy this buffer is missing from the store, but it still goes on to the
    // segmenter below.
    if (std::unique_lock lock(store_->mutex, std::try_to_lock); lock.owns_lock()) {
      auto& kept = store_->samples;
      // The comparison keeps the unsigned subtraction from wrapping. With room for 100 more
      // samples and 480 arriving, 100 are kept and limit becomes true; a buffer that fills the
      // store exactly sets it too.
      const std::size_t room = max_samples_ > kept.size() ? max_samples_ - kept.size() : 0;
      const std::size_t take = std::min(room, samples.size());
      kept.insert(kept.end(), samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(take));
      limit = take < samples.size() || kept.size() >= max_samples_;
    }
    // Called after the store's lock is released, so the callback may take that mutex itself. The
    // exchange lets only the first buffer at the limit report it.
    if (limit && !limit_reported_.exchange(true) && callbacks_.length_limit) callbacks_.length_limit();
    if (!segmenter_ || !callbacks_.live_phrase) return;
    {
      // The inner scope frees the segmenter before the phrases are handed out, so a slow callback
      // does not hold its lock.
      std::unique_lock lock(segmenter_->mutex, std::try_to_lock);
      if (!lock.owns_lock()) return;
      segmenter_->segmenter.push(samples, closed_);
    }
    for (auto& phrase : closed_) callbacks_.live_phrase(live_, std::move(phrase));
    // The phrases have been moved from; clearing keeps the outer vector's capacity and stops them
    // being handed out again with the next buffer.
    closed_.clear();
  }

  std::shared_ptr<SampleStore> store_;
  std::shared_ptr<LockedSegmenter> segmenter_;
  std::shared_ptr<LivePhrases> live_;
  std::size_t max_samples_;
  CaptureCallbacks callbacks_;
  std::vector<float> scratch_;
  std::vector<std::vector<float>> closed_;
  std::atomic<bool> limit_reported_{false};
};

}  // namespace

Result<ActiveRecording> start_microphone_capture(platform::AudioCapture& audio, const Clock& clock,
                                                 std::uint64_t generation, CaptureOptions options,
                                                 CaptureCallbacks callbacks) {
  if (!audio.has_default_input_device()) return fail("No input device found");
  const auto config = audio.default_input_config();
  if (!config) return fail("Failed to query microphone config: " + config.error());
  // A device reporting no channels or no rate would divide by zero later.
  if (config->channels == 0 || config->sample_rate == 0) {
    return fail("Failed to query microphone config: the device reported no channels or no sample rate");
  }
  using platform::SampleFormat;
  // These are the formats on_buffer can turn into float; a buffer of another kind would leave
  // scratch_ empty, and the recording would stay silent without an error.
  if (config->format != SampleFormat::f32 && config->format != SampleFormat::i16 &&
      config->format != SampleFormat::u16) {
    return fail("Unsupported microphone sample format: " + std::string(platform::sample_format_name(config->format)));
  }

  ActiveRecording recording;
  recording.samples = std::make_shared<SampleStore>();
  recording.channels = config->channels;
  recording.sample_rate = config->sample_rate;
  recording.generation = generation;
  if (options.live) {
    recording.segmenter = std::make_shared<LockedSegmenter>(config->sample_rate, config->channels);
    recording.live_phrases = std::make_shared<LivePhrases>(
        LivePhrases{options.live_generation, config->sample_rate, config->channels, false, options.paste_target});
  }
  // A recording that is not live has no LivePhrases to pass to this callback.
  if (!options.live) callbacks.live_phrase = nullptr;

  const std::size_t per_second = std::size_t{config->sample_rate} * config->channels;
  // Room for a typical dictation up front, so the audio thread does not
  // allocate while it is short; a longer one grows by doubling.
  recording.samples->samples.reserve(per_second * kReservedSeconds);
  // Counts samples of all channels, not frames: five minutes of 48 kHz stereo is 96,000 * 300,000
  // / 1000 = 28,800,000. The product is taken in 64 bits before dividing, so lengths that are not
  // whole seconds keep their fraction.
  const auto max_samples = static_cast<std::size_t>(per_second * static_cast<std::uint64_t>(options.max_length.count()) / 1000U);
  // One second of scratch covers any buffer size an audio system uses.
  auto sink = std::make_shared<CaptureSink>(recording.samples, recording.segmenter, recording.live_phrases,
                                            max_samples, per_second,
                                            std::move(callbacks));
  // Both callbacks share ownership of the sink, so it outlives this function for as long as either
  // is held. Buffers may arrive once the stream plays, which is why the store and segmenter are
  // complete by now.
  auto stream = audio.build_input_stream(
      *config, [sink](const platform::AudioBuffer& buffer) { sink->on_buffer(buffer); },
      [sink](std::string_view text) { sink->on_error(text); });
  if (!stream) return fail("Failed to open microphone stream: " + stream.error());
  if (auto played = (*stream)->play(); !played) return fail("Failed to start microphone stream: " + played.error());
  recording.stream = std::move(*stream);
  // Read after play() succeeds, so the time spent opening the device is not counted.
  recording.started_at = clock.monotonic();
  return recording;
}

void probe_default_microphone(platform::AudioCapture& audio) {
  // A failure is dropped here because start_microphone_capture queries again and reports its own
  // error.
  if (audio.has_default_input_device()) (void)audio.default_input_config();
}

}  // namespace velutrin::voice_dictation
