// LoadLibraryExW from the program's folder with the safe search flags; the
// library stays loaded while its object lives.
#include "platform/program_library.h"

#include <windows.h>

#include <string>

#include "platform/process.h"
#include "platform/windows/error_text.h"
#include "platform/windows/wide_string.h"

namespace velutrin::platform {
namespace {

class LoadedModule final : public ProgramLibrary {
 public:
  explicit LoadedModule(HMODULE module) : module_(module) {}
  ~LoadedModule() override { FreeLibrary(module_); }
  LoadedModule(const LoadedModule&) = delete;
  LoadedModule& operator=(const LoadedModule&) = delete;

  [[nodiscard]] void* symbol(const char* name) const override {
    return reinterpret_cast<void*>(GetProcAddress(module_, name));
  }

 private:
  HMODULE module_;
};

}  // namespace

std::expected<std::unique_ptr<ProgramLibrary>, LibraryLoadError> load_program_library(std::string_view file_name) {
  auto executable = current_executable_path();
  if (!executable) return std::unexpected(LibraryLoadError{LibraryLoadError::Kind::other, executable.error()});
  std::wstring path = windows::to_wide(*executable);
  path.erase(path.find_last_of(L"\\/") + 1);
  path += windows::to_wide(file_name);
  // The library's own folder first for what it needs, then the system's;
  // never the working folder or PATH.
  HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
  if (module == nullptr) {
    const DWORD error = GetLastError();
    LibraryLoadError failure{LibraryLoadError::Kind::other, "cannot load " + windows::from_wide(path) + ": "};
    // The system's texts tell neither case from the other: a module not
    // found, or an entry point missing from one, is the library itself when
    // its file is not there, else one it needs (or an older copy of one).
    if (error == ERROR_MOD_NOT_FOUND || error == ERROR_PROC_NOT_FOUND) {
      if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
        failure.kind = LibraryLoadError::Kind::library_missing;
      } else {
        failure.kind = LibraryLoadError::Kind::dependency_missing;
        failure.text += "a library it needs is missing; ";
      }
    }
    failure.text += windows::win32_error_text(error);
    return std::unexpected(std::move(failure));
  }
  return std::unique_ptr<ProgramLibrary>(std::make_unique<LoadedModule>(module));
}

}  // namespace velutrin::platform
