#include "speech/speech_log.h"

#include <atomic>
#include <string>

#include "common/log.h"

namespace velutrin::speech {
namespace {

// Like the log line's sink, the level is one of the few process-wide values:
// every thread that logs must see it without being wired to an object.
std::atomic<LogLevel>& current_level() {
  static std::atomic<LogLevel> level{LogLevel::off};
  return level;
}

std::string_view level_name(LogLevel level) {
  switch (level) {
    case LogLevel::error: return "error";
    case LogLevel::warning: return "warning";
    case LogLevel::info: return "info";
    case LogLevel::debug: return "debug";
    case LogLevel::trace: return "trace";
    case LogLevel::off: break;
  }
  return "off";
}

}  // namespace

void set_log_level(LogLevel level) { current_level().store(level, std::memory_order_relaxed); }

LogLevel log_level() { return current_level().load(std::memory_order_relaxed); }

bool log_enabled(LogLevel level) {
  return level != LogLevel::off && static_cast<std::uint8_t>(level) <= static_cast<std::uint8_t>(log_level());
}

void log_at(LogLevel level, std::string_view text) {
  if (!log_enabled(level)) return;
  std::string line(level_name(level));
  line += ": ";
  line += text;
  log_line(line);
}

ScopedLogLevel::ScopedLogLevel(LogLevel level) : previous_(log_level()) { set_log_level(level); }

ScopedLogLevel::~ScopedLogLevel() { set_log_level(previous_); }

}  // namespace velutrin::speech
