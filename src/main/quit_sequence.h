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
  // Runs every step, stage by stage, on the calling thread (the program's
  // main thread, once its event loop has ended), and lets them go: a step
  // runs once.
  void run();

 private:
  static constexpr std::size_t stage_count = 4;
  std::mutex mutex_;
  std::array<std::vector<std::function<void()>>, stage_count> steps_;
};

}  // namespace velutrin::app
