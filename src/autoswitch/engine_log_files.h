// The engine's debug log, error log, notes and live trace, written only
// while the user has switched debug logging on with the flag file
// `debug_autoswitch.flag` in the runtime folder. The flag is read off the
// keyboard-hook thread (refresh()) and kept as one atomic value, so asking
// whether logging is on costs nothing per key. Every file is size-capped
// and rotated. The live trace is also kept in memory, at most 2,000 lines
// with sequence numbers, for the settings page's test tab.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "autoswitch/engine_log.h"
#include "common/clock.h"
#include "common/result.h"

namespace velutrin::autoswitch {

struct EngineLogPaths {
  std::filesystem::path flag;
  std::filesystem::path debug;
  std::filesystem::path errors;
  std::filesystem::path diagnostics;
  std::filesystem::path live_trace;
};
[[nodiscard]] EngineLogPaths engine_log_paths(const std::filesystem::path& runtime_directory);

// The flag's content, trimmed, is exactly "1".
[[nodiscard]] bool debug_flag_says_on(std::string_view content);

// Control characters as escapes, so one call writes one line however the text looks.
[[nodiscard]] std::string one_log_line(std::string_view text);

struct LiveTraceChunk {
  std::vector<std::string> lines;
  std::uint64_t next_after{0};
};

inline constexpr std::size_t kLiveTraceLimit = 2000;

// Local time minus UTC at a moment.
using LocalOffset = std::function<std::chrono::seconds(WallTime)>;

// "YYYY-MM-DD HH:MM:SS", with ".mmm" when asked.
[[nodiscard]] std::string format_local_time(WallTime time, std::chrono::seconds offset, bool milliseconds);

class EngineLogFiles final : public EngineLog {
 public:
  EngineLogFiles(std::filesystem::path runtime_directory, const Clock& clock, LocalOffset local_offset);

  // Reads the flag file again; called off the hook thread.
  void refresh() override;

  [[nodiscard]] bool enabled() const override { return debug_on_.load(std::memory_order_relaxed); }
  void debug(std::string_view line) override;
  void trace(std::string_view category, std::string_view line) override;
  void error(std::string_view context, std::string_view message) override;

  [[nodiscard]] const EngineLogPaths& paths() const { return paths_; }
  // The debug log's path while logging is on.
  [[nodiscard]] std::optional<std::filesystem::path> debug_log_path() const;
  [[nodiscard]] bool live_trace_enabled() const { return live_trace_.load() && enabled(); }

  // The test tab's switch. `start_line` is the "START ..." line written when tracing starts.
  void set_live_trace(bool enabled, bool clear, std::string_view start_line);
  [[nodiscard]] LiveTraceChunk trace_since(std::uint64_t after) const;
  // The user's note, with a time stamp; the one writer that reports failures.
  Status append_note(std::string_view note);
  // Writes or deletes the flag and reads it again; the debug log's path when on.
  Result<std::optional<std::filesystem::path>> set_debug_logging(bool enabled);

 private:
  void append(const std::filesystem::path& path, std::string_view line) const;
  [[nodiscard]] std::string now_text(bool milliseconds) const;

  EngineLogPaths paths_;
  const Clock& clock_;
  LocalOffset local_offset_;
  std::atomic<bool> debug_on_{false};
  std::atomic<bool> live_trace_{false};
  std::atomic<std::uint64_t> sequence_{0};
  mutable std::mutex ring_mutex_;
  std::deque<std::pair<std::uint64_t, std::string>> ring_;
  // One file append at a time, so lines of two threads never interleave.
  mutable std::mutex file_mutex_;
};

}  // namespace velutrin::autoswitch
