// Administrator rights over the process token, and elevated starts through
// the shell's "runas" verb.
#include "platform/elevation.h"

#include <windows.h>

#include "platform/windows/error_text.h"
#include "platform/windows/shell_execute.h"

namespace velutrin::platform {

namespace {

// Owns the process handle and closes it at the end, which leaves the process itself running.
class StartedProcess final : public ElevatedProcess {
 public:
  explicit StartedProcess(HANDLE process) : process_(process) {}
  ~StartedProcess() override {
    if (process_ != nullptr) CloseHandle(process_);
  }
  StartedProcess(const StartedProcess&) = delete;
  StartedProcess& operator=(const StartedProcess&) = delete;
  bool wait_for_exit(Millis timeout) override {
    // Without a handle there is nothing to wait on, so the process counts as finished.
    if (process_ == nullptr) return true;
    // False covers both a timeout and a failed wait. A timeout of zero just polls.
    return WaitForSingleObject(process_, static_cast<DWORD>(timeout.count())) == WAIT_OBJECT_0;
  }

 private:
  HANDLE process_;
};

class ProcessTokenElevation final : public Elevation {
 public:
  // Any failure along the way counts as not elevated. The token handle is closed before the result
  // is looked at, so no path leaks it.
  bool is_process_elevated() const override {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
    TOKEN_ELEVATION elevation{};
    DWORD size = 0;
    const BOOL read = GetTokenInformation(token, TokenElevation, &elevation, sizeof(elevation), &size);
    CloseHandle(token);
    return read && elevation.TokenIsElevated != 0;
  }

  // Windows asks the user for consent on "runas", so this can block until the prompt is answered.
  // SW_HIDE asks for the program to start without a visible window. The StartedProcess returned
  // takes over closing the handle.
  Result<std::unique_ptr<ElevatedProcess>> run_as(const std::filesystem::path& executable,
                                                  const std::string& parameters) override {
    const auto process = windows::shell_execute(L"runas", executable, parameters, SW_HIDE);
    if (!process) return fail(windows::win32_error_text(process.error()));
    return std::unique_ptr<ElevatedProcess>(std::make_unique<StartedProcess>(*process));
  }
};

}  // namespace

std::unique_ptr<Elevation> make_elevation() { return std::make_unique<ProcessTokenElevation>(); }

}  // namespace velutrin::platform
