// The default microphone: its format and a stream of interleaved sample
// buffers delivered on the audio system's own thread. Windows reads it
// through WASAPI, Linux through ALSA's "default" device; tests script one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "common/result.h"

namespace velutrin::platform {

// Sample formats a device may report; the capture converts only the three
// that microphones deliver in practice, the rest are named in its refusal.
enum class SampleFormat : std::uint8_t { i8, i16, i24, i32, i64, u8, u16, u32, u64, f32, f64 };

// "I16", "F32", ...: the names the program shows in its error texts.
[[nodiscard]] constexpr std::string_view sample_format_name(SampleFormat format) {
  switch (format) {
    case SampleFormat::i8: return "I8";
    case SampleFormat::i16: return "I16";
    case SampleFormat::i24: return "I24";
    case SampleFormat::i32: return "I32";
    case SampleFormat::i64: return "I64";
    case SampleFormat::u8: return "U8";
    case SampleFormat::u16: return "U16";
    case SampleFormat::u32: return "U32";
    case SampleFormat::u64: return "U64";
    case SampleFormat::f32: return "F32";
    case SampleFormat::f64: return "F64";
  }
  return "?";
}

struct AudioInputConfig {
  std::uint16_t channels{0};
  std::uint32_t sample_rate{0};  // Hz
  SampleFormat format{SampleFormat::f32};
};

// One buffer of interleaved samples, valid only during the callback.
using AudioBuffer =
    std::variant<std::span<const float>, std::span<const std::int16_t>, std::span<const std::uint16_t>>;
// Interleaved samples of a device buffer in one of the three converted
// formats (any other is read as 16-bit signed; callers refuse those earlier).
[[nodiscard]] inline AudioBuffer audio_buffer_of(const void* data, std::size_t samples, SampleFormat format) {
  switch (format) {
    case SampleFormat::f32: return std::span<const float>(static_cast<const float*>(data), samples);
    case SampleFormat::u16: return std::span<const std::uint16_t>(static_cast<const std::uint16_t*>(data), samples);
    default: return std::span<const std::int16_t>(static_cast<const std::int16_t*>(data), samples);
  }
}

// Both run on the audio thread and must return promptly without waiting.
using AudioDataCallback = std::function<void(const AudioBuffer&)>;
using AudioErrorCallback = std::function<void(std::string_view error_text)>;

// An open input stream. Destroying it closes the device and joins the audio
// thread, so no callback runs after the destructor returns.
class AudioInputStream {
 public:
  virtual ~AudioInputStream() = default;
  virtual Status play() = 0;
  virtual Status pause() = 0;
};

class AudioCapture {
 public:
  virtual ~AudioCapture() = default;
  // Whether the system has a default capture device now.
  [[nodiscard]] virtual bool has_default_input_device() = 0;
  // The default device's own format; the stream is opened with exactly it.
  [[nodiscard]] virtual Result<AudioInputConfig> default_input_config() = 0;
  // Opens (paused) the default device with `config`.
  [[nodiscard]] virtual Result<std::unique_ptr<AudioInputStream>> build_input_stream(const AudioInputConfig& config,
                                                                                     AudioDataCallback on_data,
                                                                                     AudioErrorCallback on_error) = 0;
};

// The machine's default microphone (ALSA "default" on Linux, WASAPI's default
// capture endpoint on Windows).
[[nodiscard]] std::unique_ptr<AudioCapture> make_system_audio_capture();

}  // namespace velutrin::platform
