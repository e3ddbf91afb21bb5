// Administrator rights: whether this process has them
// (OpenProcessToken + GetTokenInformation(TokenElevation)), and starting
// this program's executable elevated (ShellExecuteExW with the verb "runas",
// window hidden) and waiting for it (WaitForSingleObject).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "common/clock.h"
#include "common/result.h"

namespace velutrin::platform {

class ElevatedProcess {
 public:
  virtual ~ElevatedProcess() = default;
  // True when the process ended within `timeout`.
  [[nodiscard]] virtual bool wait_for_exit(Millis timeout) = 0;
};

class Elevation {
 public:
  virtual ~Elevation() = default;
  [[nodiscard]] virtual bool is_process_elevated() const = 0;
  // Whether this system can start a program elevated at all (Windows can;
  // Linux has no such facility), so a refusal is not taken for the user's.
  [[nodiscard]] virtual bool can_run_elevated() const { return true; }
  // Starts `executable` with `parameters` elevated; an error when the start
  // failed or the user declined the prompt.
  [[nodiscard]] virtual Result<std::unique_ptr<ElevatedProcess>> run_as(const std::filesystem::path& executable,
                                                                        const std::string& parameters) = 0;
};

// The real token and shell on Windows; on Linux never elevated and every
// start refused.
[[nodiscard]] std::unique_ptr<Elevation> make_elevation();

}  // namespace velutrin::platform
