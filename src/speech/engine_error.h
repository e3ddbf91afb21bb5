// The one error type of the speech engine. Callers use it only through its
// text; the kind exists so that the text is built the same way everywhere.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <utility>

namespace velutrin::speech {

enum class SpeechEngineErrorKind : std::uint8_t {
  inference,  // the runtime failed, or the model's graphs or outputs are unusable
  io,         // the token list cannot be read or is unusable
};

struct SpeechEngineError {
  SpeechEngineErrorKind kind = SpeechEngineErrorKind::inference;
  std::string message;

  // "inference error: <message>" or, for I/O, the message alone.
  [[nodiscard]] std::string text() const {
    return kind == SpeechEngineErrorKind::inference ? "inference error: " + message : message;
  }
};

template <class T>
using SpeechResult = std::expected<T, SpeechEngineError>;

inline std::unexpected<SpeechEngineError> inference_error(std::string message) {
  return std::unexpected(SpeechEngineError{SpeechEngineErrorKind::inference, std::move(message)});
}

inline std::unexpected<SpeechEngineError> io_error(std::string message) {
  return std::unexpected(SpeechEngineError{SpeechEngineErrorKind::io, std::move(message)});
}

}  // namespace velutrin::speech
