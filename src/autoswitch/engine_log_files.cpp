/*
 * Writes the engine's log lines to files in the runtime folder, gated by a flag file whose state
 * refresh() caches in debug_on_. Writers take turns on file_mutex_; live trace lines also go into
 * ring_ under ring_mutex_, where trace_since() picks them up. The two mutexes are never held
 * together, so they need no lock order. The live trace has a switch of its own on top of the flag.
 */
#include "autoswitch/engine_log_files.h"

#include <cstdio>
#include <fstream>
#include <system_error>

#include "autoswitch/log_tail.h"
#include "common/path_text.h"
#include "common/unicode.h"
#include "platform/file_replace.h"
#include "platform/user_data_files.h"

namespace velutrin::autoswitch {

EngineLogPaths engine_log_paths(const std::filesystem::path& runtime_directory) {
  return {runtime_directory / "debug_autoswitch.flag", runtime_directory / "auto_switch.log",
          runtime_directory / "autoswitch-errors.log", runtime_directory / "autoswitch-diagnostics.log",
          runtime_directory / "autoswitch-live-trace.log"};
}

bool debug_flag_says_on(std::string_view content) { return unicode::trim(content) == "1"; }

std::string one_log_line(std::string_view text) {
  std::string line;
  line.reserve(text.size());
  for (const char c : text) {
    // The cast matters where char is signed: a UTF-8 byte such as 0xD0 would be negative, test
    // below 0x20 and be escaped. Bytes from 0x80 up now pass unchanged, while 0x1B becomes \x1B.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\n') {
      line += "\\n";
    } else if (c == '\r') {
      line += "\\r";
    } else if (c == '\t') {
      line += "\\t";
    } else if (byte < 0x20 || byte == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      line += escaped;
    } else {
      line.push_back(c);
    }
  }
  return line;
}

std::string format_local_time(WallTime time, std::chrono::seconds offset, bool milliseconds) {
  using namespace std::chrono;
  // The offset is added before the split into day and clock, so the date moves too: 23:30 UTC with
  // 3600 s gives 00:30 of the next day.
  const auto local = time_point_cast<std::chrono::milliseconds>(time) + offset;
  const auto day = floor<days>(local);
  const year_month_day date{day};
  const hh_mm_ss clock{local - day};
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u %02d:%02d:%02d", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                static_cast<int>(clock.seconds().count()));
  std::string stamp = text;
  if (milliseconds) {
    std::snprintf(text, sizeof text, ".%03d", static_cast<int>(clock.subseconds().count()));
    stamp += text;
  }
  return stamp;
}

EngineLogFiles::EngineLogFiles(std::filesystem::path runtime_directory, const Clock& clock, LocalOffset local_offset)
    : paths_(engine_log_paths(runtime_directory)), clock_(clock), local_offset_(std::move(local_offset)) {
  refresh();
}

void EngineLogFiles::refresh() {
  // The flag is one character; anything much larger is not ours.
  constexpr std::size_t kFlagMaxBytes = 4096;
  const Result<std::string> content = platform::read_user_data_file(paths_.flag, kFlagMaxBytes);
  debug_on_.store(content && debug_flag_says_on(*content));
}

std::optional<std::filesystem::path> EngineLogFiles::debug_log_path() const {
  if (!enabled()) return std::nullopt;
  return paths_.debug;
}

std::string EngineLogFiles::now_text(bool milliseconds) const {
  const WallTime now = clock_.wall();
  return format_local_time(now, local_offset_ ? local_offset_(now) : std::chrono::seconds(0), milliseconds);
}

// Locks file_mutex_ itself, so a caller must not hold it. The result of the write is dropped.
void EngineLogFiles::append(const std::filesystem::path& path, std::string_view line) const {
  const std::lock_guard lock(file_mutex_);
  (void)append_log_line(path, line);
}

void EngineLogFiles::debug(std::string_view line) {
  if (!enabled()) return;
  append(paths_.debug, one_log_line(line));
}

void EngineLogFiles::trace(std::string_view category, std::string_view line) {
  if (!live_trace_enabled()) return;
  // The number is drawn before the ring is locked: two writers may push
  // slightly out of order, and readers filter by number.
  const std::uint64_t sequence = sequence_.fetch_add(1) + 1;
  std::string entry = "[" + now_text(true) + "] [" + std::string(category) + "] " + one_log_line(line);
  {
    // Released before the file is touched, so a reader in trace_since() does not wait for the
    // disk.
    const std::lock_guard lock(ring_mutex_);
    ring_.emplace_back(sequence, entry);
    while (ring_.size() > kLiveTraceLimit) ring_.pop_front();
  }
  std::error_code ignored;
  std::filesystem::create_directories(paths_.live_trace.parent_path(), ignored);
  append(paths_.live_trace, entry);
}

void EngineLogFiles::error(std::string_view context, std::string_view message) {
  if (!enabled()) return;
  const std::string line = std::string(context) + ": " + std::string(message);
  append(paths_.errors, one_log_line(line));
  debug(line);
  trace("error", line);
}

// Clearing empties the ring and restarts the numbers even with logging off, but the file is then
// left alone. With logging on, clear and enable starts a fresh file, clear alone leaves an empty
// one without a STOP line, and a start without clear keeps the old lines.
void EngineLogFiles::set_live_trace(bool enabled, bool clear, std::string_view start_line) {
  if (clear) {
    {
      const std::lock_guard lock(ring_mutex_);
      ring_.clear();
    }
    sequence_.store(0);
  }
  if (!this->enabled()) {
    live_trace_.store(false);
    return;
  }
  if (clear) {
    std::error_code ignored;
    std::filesystem::create_directories(paths_.live_trace.parent_path(), ignored);
    {
      // Held over both steps, so no append lands between the removal and the new empty file;
      // released before trace() below, which needs the same mutex.
      const std::lock_guard lock(file_mutex_);
      std::filesystem::remove(paths_.live_trace, ignored);
      (void)std::ofstream(paths_.live_trace, std::ios::binary | std::ios::trunc);
    }
    live_trace_.store(enabled);
    if (!enabled) return;
  } else if (!enabled) {
    // Traced before the switch goes off, since trace() drops its line once live_trace_ is false.
    trace("session", "STOP live trace (UI)");
    live_trace_.store(false);
    return;
  } else {
    live_trace_.store(true);
  }
  trace("session", start_line);
}

LiveTraceChunk EngineLogFiles::trace_since(std::uint64_t after) const {
  LiveTraceChunk chunk;
  const std::lock_guard lock(ring_mutex_);
  for (const auto& [sequence, line] : ring_) {
    if (sequence > after) chunk.lines.push_back(line);
  }
  chunk.next_after = ring_.empty() ? after : ring_.back().first;
  return chunk;
}

Status EngineLogFiles::append_note(std::string_view note) {
  if (!enabled()) return ok();
  std::error_code ignored;
  std::filesystem::create_directories(paths_.diagnostics.parent_path(), ignored);
  // Calls append_log_line() directly, because append() would lock file_mutex_ again and lose the
  // status returned here.
  const std::lock_guard lock(file_mutex_);
  return append_log_line(paths_.diagnostics, "[" + now_text(false) + "] " + one_log_line(note));
}

Result<std::optional<std::filesystem::path>> EngineLogFiles::set_debug_logging(bool enabled) {
  // The flag lives in the runtime folder, where the engine reads it, so the
  // switch works whatever folder the runtime was moved to.
  if (enabled) {
    std::error_code error;
    std::filesystem::create_directories(paths_.flag.parent_path(), error);
    if (Status written = platform::write_file_atomically(paths_.flag, "1"); !written) return fail(written.error());
  } else {
    std::error_code ignored;
    std::filesystem::remove(paths_.flag, ignored);
  }
  refresh();
  // Left on, this switch would let the trace resume by itself when logging is next switched on.
  if (!enabled) live_trace_.store(false);
  // Reports what refresh() found, not what was asked: a flag that could not be deleted still
  // yields the path.
  return debug_log_path();
}

}  // namespace velutrin::autoswitch
