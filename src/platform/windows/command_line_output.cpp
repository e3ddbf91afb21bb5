// A GUI program gets standard handles only when its starter leads them
// somewhere (a redirection, a pipe); started from cmd.exe or PowerShell as
// it is, it has none, and what it writes to them is lost. Then the text is
// written to the starter's console (CONOUT$ once joined), in UTF-16 so that
// any name shows as typed.
#include "platform/command_line_output.h"

#include <windows.h>

#include <cstdio>
#include <string>

#include "platform/windows/wide_string.h"

namespace velutrin::platform {
namespace {

// The starter's console, joined for one write and left again: the program
// runs on in the background and must not hold the console (closing it would
// end the program with it).
class ParentConsole {
 public:
  ParentConsole() {
    // Already attached (a console program started it into the same console
    // on a system that hands one over): write there, and stay attached.
    joined_ = AttachConsole(ATTACH_PARENT_PROCESS) != FALSE;
    const bool present = joined_ || GetLastError() == ERROR_ACCESS_DENIED;
    if (!present) return;
    output_ = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                          OPEN_EXISTING, 0, nullptr);
  }
  ~ParentConsole() {
    if (output_ != INVALID_HANDLE_VALUE) CloseHandle(output_);
    if (joined_) FreeConsole();
  }
  ParentConsole(const ParentConsole&) = delete;
  ParentConsole& operator=(const ParentConsole&) = delete;

  void write(std::string_view text) const {
    if (output_ == INVALID_HANDLE_VALUE) return;
    const std::wstring wide = windows::to_wide(text);
    DWORD written = 0;
    WriteConsoleW(output_, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
  }

 private:
  bool joined_ = false;
  HANDLE output_ = INVALID_HANDLE_VALUE;
};

bool leads_somewhere(HANDLE handle) { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }

}  // namespace

void write_to_command_line(CommandLineStream stream, std::string_view text) {
  const bool output = stream == CommandLineStream::output;
  if (leads_somewhere(GetStdHandle(output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE))) {
    std::FILE* file = output ? stdout : stderr;
    std::fwrite(text.data(), 1, text.size(), file);
    std::fflush(file);
    return;
  }
  // The console's prompt came back as soon as the program started (a
  // console does not wait for a GUI program), so the text starts on a line
  // of its own.
  ParentConsole console;
  console.write("\n");
  console.write(text);
}

}  // namespace velutrin::platform
