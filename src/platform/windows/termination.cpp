// Windows calls a console control handler on a thread of its own for Ctrl+C,
// Ctrl+Break, console close, log-off and shut-down; a GUI program gets the
// last two. The handler hands the request on and lets the program end.
#include "platform/termination.h"

#include <windows.h>

#include <mutex>

namespace velutrin::platform {
namespace {

std::mutex g_mutex;
std::function<void()> g_on_request;  // the one handler Windows can call

BOOL WINAPI on_control(DWORD) {
  std::function<void()> handler;
  {
    const std::lock_guard lock(g_mutex);
    handler = g_on_request;
  }
  if (!handler) return FALSE;
  handler();
  return TRUE;
}

class ConsoleControlWatch final : public TerminationWatch {
 public:
  ~ConsoleControlWatch() override {
    SetConsoleCtrlHandler(&on_control, FALSE);
    const std::lock_guard lock(g_mutex);
    g_on_request = nullptr;
  }
};

}  // namespace

Result<std::unique_ptr<TerminationWatch>> watch_termination_requests(Spawner&, std::function<void()> on_request) {
  {
    const std::lock_guard lock(g_mutex);
    g_on_request = std::move(on_request);
  }
  if (SetConsoleCtrlHandler(&on_control, TRUE) == 0) return fail("cannot watch for termination requests");
  return std::unique_ptr<TerminationWatch>(std::make_unique<ConsoleControlWatch>());
}

}  // namespace velutrin::platform
