#include "common/log.h"

#include <cstdio>
#include <mutex>

namespace velutrin {
namespace {

using Sink = std::function<void(std::string_view)>;

// The one process-wide sink (why it is global: see log_line).
struct SinkCell {
  std::mutex mutex;
  Sink sink;
};

SinkCell& sink_cell() {
  static SinkCell cell;
  return cell;
}

void write_stderr(std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace

void log_line(std::string_view text) {
  try {
    std::string line;
    line.reserve(kLogPrefix.size() + text.size() + 1);
    line.append(kLogPrefix).append(text).push_back('\n');
    auto& cell = sink_cell();
    const std::lock_guard lock(cell.mutex);
    if (cell.sink) {
      cell.sink(line);
    } else {
      write_stderr(line);
    }
  } catch (...) {
    // Logging must never take the caller down.
  }
}

struct ScopedLogCapture::State {
  mutable std::mutex mutex;
  std::vector<std::string> lines;
};

ScopedLogCapture::ScopedLogCapture() : state_(std::make_shared<State>()) {
  auto& cell = sink_cell();
  const std::lock_guard lock(cell.mutex);
  previous_ = std::move(cell.sink);
  cell.sink = [state = state_](std::string_view line) {
    if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
    const std::lock_guard guard(state->mutex);
    state->lines.emplace_back(line);
  };
}

ScopedLogCapture::~ScopedLogCapture() {
  auto& cell = sink_cell();
  const std::lock_guard lock(cell.mutex);
  cell.sink = std::move(previous_);
}

std::vector<std::string> ScopedLogCapture::lines() const {
  const std::lock_guard guard(state_->mutex);
  return state_->lines;
}

bool ScopedLogCapture::contains(std::string_view fragment) const {
  const std::lock_guard guard(state_->mutex);
  for (const auto& line : state_->lines) {
    if (line.find(fragment) != std::string::npos) return true;
  }
  return false;
}

}  // namespace velutrin
