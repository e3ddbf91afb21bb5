#include <string>
#include <vector>

#include "common/utf.h"
#include "main/program.h"

#ifdef _WIN32
// Windows hands the command line over in UTF-16; the program works in UTF-8.
int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> arguments;
  for (int i = 0; i < argc; ++i) {
    const std::wstring_view wide(argv[i]);
    arguments.push_back(velutrin::utf16_to_utf8(std::u16string(wide.begin(), wide.end())));
  }
  return velutrin::app::run_program(arguments, {});
}
#else
int main(int argc, char** argv) {
  return velutrin::app::run_program(std::vector<std::string>(argv, argv + argc), {});
}
#endif
