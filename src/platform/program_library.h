// A library the program loads when a feature first needs it instead of at
// start, so that a library that cannot load costs only that feature.
#pragma once

#include <memory>
#include <string_view>

#include "common/result.h"

namespace velutrin::platform {

// Loaded while it lives.
class ProgramLibrary {
 public:
  virtual ~ProgramLibrary() = default;
  // The address of an exported function, or nullptr when there is none.
  [[nodiscard]] virtual void* symbol(const char* name) const = 0;
};

// Loads `file_name`, which ships with the program: on Windows only from the
// program's own folder (never the search path, which a planted copy could
// win), its dependencies from there and the system folder; on Linux through
// the program's library search path. The error names the library and why it
// did not load.
[[nodiscard]] Result<std::unique_ptr<ProgramLibrary>> load_program_library(std::string_view file_name);

}  // namespace velutrin::platform
