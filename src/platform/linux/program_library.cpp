// dlopen through the program's library search path; the library stays loaded
// while its object lives.
#include "platform/program_library.h"

#include <dlfcn.h>

#include <string>

namespace velutrin::platform {
namespace {

class LoadedObject final : public ProgramLibrary {
 public:
  explicit LoadedObject(void* handle) : handle_(handle) {}
  ~LoadedObject() override { dlclose(handle_); }
  LoadedObject(const LoadedObject&) = delete;
  LoadedObject& operator=(const LoadedObject&) = delete;

  [[nodiscard]] void* symbol(const char* name) const override { return dlsym(handle_, name); }

 private:
  void* handle_;
};

}  // namespace

std::expected<std::unique_ptr<ProgramLibrary>, LibraryLoadError> load_program_library(std::string_view file_name) {
  const std::string name(file_name);
  void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = dlerror();
    const std::string reason = why != nullptr ? why : "unknown error";
    // The loader's text starts with the object it could not open: the
    // library itself, or one it needs.
    LibraryLoadError failure{LibraryLoadError::Kind::other, "cannot load " + name + ": " + reason};
    if (reason.find("cannot open shared object file") != std::string::npos) {
      failure.kind = reason.starts_with(name + ":") ? LibraryLoadError::Kind::library_missing
                                                    : LibraryLoadError::Kind::dependency_missing;
    }
    return std::unexpected(std::move(failure));
  }
  return std::unique_ptr<ProgramLibrary>(std::make_unique<LoadedObject>(handle));
}

}  // namespace velutrin::platform
