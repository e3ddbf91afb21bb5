// The diagnostic log line: one line on standard error that begins with
// "[velutrin] ". Every thread may log; tests capture the lines instead.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace velutrin {

inline constexpr std::string_view kLogPrefix = "[velutrin] ";

// Writes kLogPrefix + text + "\n" as one write to the installed sink
// (standard error unless a capture is active). Never throws.
//
// The sink is the one process-wide facility of the program; everything else
// (settings reader, event tracker, runtime folder) is passed in by the
// composition root. It stays global because every thread logs, also where
// nothing was wired yet or the wiring failed (start-up before the settings
// exist, a thread that cannot report its error to anyone else), and because
// standard error is itself one per process.
void log_line(std::string_view text);

// Redirects log lines for as long as it lives; the previous sink comes back
// when it ends. Used by tests to assert on what was logged.
class ScopedLogCapture {
 public:
  ScopedLogCapture();
  ~ScopedLogCapture();
  ScopedLogCapture(const ScopedLogCapture&) = delete;
  ScopedLogCapture& operator=(const ScopedLogCapture&) = delete;

  // Whole lines as written, prefix included, without the line feed.
  [[nodiscard]] std::vector<std::string> lines() const;
  [[nodiscard]] bool contains(std::string_view fragment) const;

 private:
  struct State;
  std::shared_ptr<State> state_;
  std::function<void(std::string_view)> previous_;
};

}  // namespace velutrin
