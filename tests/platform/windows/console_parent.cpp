// A console that starts a GUI program as cmd.exe does (no standard handles
// for it) and tells what the program wrote into the console.
//   console_parent.exe <report file> <program> [<argument>...]
// The report (UTF-8) holds "exit <code>" and then the console's rows, blanks
// at their ends dropped. Ends with 1 when it has no console to read.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/command_line_quote.h"
#include "common/utf.h"

namespace {

std::string utf8(std::wstring_view text) { return velutrin::utf16_to_utf8(std::u16string(text.begin(), text.end())); }

bool write_report(const wchar_t* path, const std::string& text) {
  std::FILE* file = _wfopen(path, L"wb");
  if (file == nullptr) return false;
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  return std::fclose(file) == 0 && written;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) return 2;
  const HANDLE console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     nullptr, OPEN_EXISTING, 0, nullptr);
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (console == INVALID_HANDLE_VALUE || !GetConsoleScreenBufferInfo(console, &info)) {
    (void)write_report(argv[1], "no console to read\n");
    return 1;
  }
  // Rows wide enough for the longest line, so none wraps.
  (void)SetConsoleScreenBufferSize(console, COORD{400, info.dwSize.Y});

  std::wstring command;
  for (int i = 2; i < argc; ++i) {
    if (!command.empty()) command += L' ';
    command += velutrin::quote_command_line_argument(std::wstring_view(argv[i]));
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;  // all three empty: a GUI program's lot
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    (void)write_report(argv[1], "cannot start the program: " + std::to_string(GetLastError()) + "\n");
    return 1;
  }
  CloseHandle(process.hThread);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hProcess);

  std::string report = "exit " + std::to_string(code) + "\n";
  if (!GetConsoleScreenBufferInfo(console, &info)) return 1;
  std::vector<wchar_t> row(static_cast<std::size_t>(info.dwSize.X));
  for (SHORT y = 0; y <= info.dwCursorPosition.Y; ++y) {
    DWORD read = 0;
    ReadConsoleOutputCharacterW(console, row.data(), static_cast<DWORD>(row.size()), COORD{0, y}, &read);
    std::wstring_view text(row.data(), read);
    while (!text.empty() && text.back() == L' ') text.remove_suffix(1);
    report += utf8(text) + "\n";
  }
  CloseHandle(console);
  return write_report(argv[1], report) ? 0 : 1;
}
