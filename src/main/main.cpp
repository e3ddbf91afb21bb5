#include <cstdio>
#include <string>
#include <vector>

#include "common/build_settings.h"
#include "common/utf.h"

namespace {

int run(const std::vector<std::string>& /*arguments*/) {
  std::printf("Velutrin %.*s (build %.*s)\n", static_cast<int>(velutrin::build::version.size()),
              velutrin::build::version.data(), static_cast<int>(velutrin::build::build_number.size()),
              velutrin::build::build_number.data());
  return 0;
}

}  // namespace

#ifdef _WIN32
// Windows hands the command line over in UTF-16; the program works in UTF-8.
int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> arguments;
  for (int i = 0; i < argc; ++i) {
    const std::wstring_view wide(argv[i]);
    arguments.push_back(velutrin::utf16_to_utf8(std::u16string(wide.begin(), wide.end())));
  }
  return run(arguments);
}
#else
int main(int argc, char** argv) { return run(std::vector<std::string>(argv, argv + argc)); }
#endif
