// The engine's levelled diagnostics. Lines below the process-wide level are
// dropped; the level starts at off, so nothing is written unless the program
// (or a test) raises it. Written lines go through the program's log line.
#pragma once

#include <cstdint>
#include <string_view>

namespace velutrin::speech {

enum class LogLevel : std::uint8_t { off = 0, error = 1, warning = 2, info = 3, debug = 4, trace = 5 };

void set_log_level(LogLevel level);
[[nodiscard]] LogLevel log_level();
[[nodiscard]] bool log_enabled(LogLevel level);

// Writes "<level>: <text>" when `level` is enabled. Cheap when it is not, but
// callers that build the text should ask log_enabled() first.
void log_at(LogLevel level, std::string_view text);

// Raises (or lowers) the level for as long as it lives; for tests.
class ScopedLogLevel {
 public:
  explicit ScopedLogLevel(LogLevel level);
  ~ScopedLogLevel();
  ScopedLogLevel(const ScopedLogLevel&) = delete;
  ScopedLogLevel& operator=(const ScopedLogLevel&) = delete;

 private:
  LogLevel previous_;
};

}  // namespace velutrin::speech
