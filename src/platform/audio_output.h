// The default output device: its format, a stream that asks for interleaved
// sample buffers on the audio system's own thread, and the device's mute.
// Windows plays through WASAPI and mutes through the endpoint volume, Linux
// plays on ALSA's "default" device and mutes through its mixer; tests record
// what a simulated device was given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <variant>

#include "common/result.h"
#include "platform/audio_capture.h"

namespace velutrin::platform {

// A device's format reads the same on both sides of the audio system.
using AudioOutputConfig = AudioInputConfig;

// One buffer of interleaved samples to fill, valid only during the callback.
using AudioOutputBuffer = std::variant<std::span<float>, std::span<std::int16_t>, std::span<std::uint16_t>>;
// The writable samples of a device buffer in one of the three formats an
// output stream is opened with (any other is written as 16-bit signed;
// streams refuse those earlier).
[[nodiscard]] inline AudioOutputBuffer audio_output_buffer_of(void* data, std::size_t samples, SampleFormat format) {
  switch (format) {
    case SampleFormat::f32: return std::span<float>(static_cast<float*>(data), samples);
    case SampleFormat::u16: return std::span<std::uint16_t>(static_cast<std::uint16_t*>(data), samples);
    default: return std::span<std::int16_t>(static_cast<std::int16_t*>(data), samples);
  }
}

[[nodiscard]] constexpr bool output_format_supported(SampleFormat format) {
  return format == SampleFormat::f32 || format == SampleFormat::i16 || format == SampleFormat::u16;
}

// Runs on the audio thread, must fill every sample and return promptly
// without waiting.
using AudioFillCallback = std::function<void(const AudioOutputBuffer&)>;

// An open output stream. Destroying it lets what the device already holds
// play out (for a bounded time), closes the device and joins the audio
// thread, so no callback runs after the destructor returns.
class AudioOutputStream {
 public:
  virtual ~AudioOutputStream() = default;
  virtual Status play() = 0;
};

class AudioOutput {
 public:
  virtual ~AudioOutput() = default;
  // Whether the system has a default output device now.
  [[nodiscard]] virtual bool has_default_output_device() = 0;
  // The default device's own format; a stream is opened with exactly it.
  [[nodiscard]] virtual Result<AudioOutputConfig> default_output_config() = 0;
  // Opens (paused) the default device with `config`, one of the formats
  // output_format_supported() accepts.
  [[nodiscard]] virtual Result<std::unique_ptr<AudioOutputStream>> build_output_stream(
      const AudioOutputConfig& config, AudioFillCallback on_fill, AudioErrorCallback on_error) = 0;

  // The default output device's mute switch, as the system's volume control
  // shows it.
  [[nodiscard]] virtual Result<bool> default_output_muted() = 0;
  [[nodiscard]] virtual Status set_default_output_muted(bool muted) = 0;
};

// The machine's default output (ALSA "default" with its mixer on Linux,
// WASAPI's default render endpoint on Windows).
[[nodiscard]] std::unique_ptr<AudioOutput> make_system_audio_output();

}  // namespace velutrin::platform
