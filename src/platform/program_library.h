// A library the program loads when a feature first needs it instead of at
// start, so that a library that cannot load costs only that feature.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace velutrin::platform {

// Loaded while it lives.
class ProgramLibrary {
 public:
  virtual ~ProgramLibrary() = default;
  // The address of an exported function, or nullptr when there is none.
  [[nodiscard]] virtual void* symbol(const char* name) const = 0;
};

// Why a library did not load; the remedy differs: the library itself
// missing means the program's files are incomplete, a library it needs
// missing means the system lacks something (on Windows the Visual C++
// runtime, which the system does not ship).
struct LibraryLoadError {
  enum class Kind : std::uint8_t { library_missing, dependency_missing, other };
  Kind kind{Kind::other};
  std::string text;  // names the library and why it did not load
};

// Loads `file_name`, which ships with the program: on Windows only from the
// program's own folder (never the search path, which a planted copy could
// win), its dependencies from there and the system folder; on Linux through
// the program's library search path.
[[nodiscard]] std::expected<std::unique_ptr<ProgramLibrary>, LibraryLoadError> load_program_library(
    std::string_view file_name);

}  // namespace velutrin::platform
