// The program's way out, in one order whatever asked for it (the tray's Exit,
// a later launch's --quit-app, the system ending the session, a signal):
// stop taking launches and page calls, cancel the long work (downloads,
// sign-in, update check, AI requests), join the command workers, then stop
// the owned threads. The services themselves go afterwards, in reverse
// order of their making, when nothing runs that could reach them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace velutrin::app {

class QuitSequence {
 public:
  enum class Stage : std::uint8_t { stop_intake, cancel_long_work, join_workers, stop_threads };

  // Adds a step to its stage; steps of one stage run in the order added.
  void add(Stage stage, std::function<void()> step);
  // Runs every step once, stage by stage, on the calling thread. A second
  // call, from any thread, returns when the first has finished.
  void run();
  [[nodiscard]] bool ran() const;

 private:
  static constexpr std::size_t stage_count = 4;
  mutable std::mutex mutex_;
  bool ran_{false};
  std::array<std::vector<std::function<void()>>, stage_count> steps_;
};

}  // namespace velutrin::app
