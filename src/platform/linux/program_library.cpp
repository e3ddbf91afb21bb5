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

Result<std::unique_ptr<ProgramLibrary>> load_program_library(std::string_view file_name) {
  const std::string name(file_name);
  void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = dlerror();
    return fail("cannot load " + name + ": " + (why != nullptr ? why : "unknown error"));
  }
  return std::unique_ptr<ProgramLibrary>(std::make_unique<LoadedObject>(handle));
}

}  // namespace velutrin::platform
