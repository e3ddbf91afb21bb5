// Shell execution of a file with ShellExecuteExW.
#include "platform/shell_open.h"

#include "platform/windows/error_text.h"
#include "platform/windows/shell_execute.h"

namespace velutrin::platform {

Status shell_open(const std::filesystem::path& file, const std::string& parameters) {
  const auto process = windows::shell_execute(L"open", file, parameters, SW_SHOW);
  if (!process) return fail(windows::win32_error_text(process.error()));
  if (*process != nullptr) CloseHandle(*process);
  return ok();
}

}  // namespace velutrin::platform
