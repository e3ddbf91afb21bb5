#include "common/file_read.h"

#include <fstream>
#include <system_error>

#include "common/path_text.h"

namespace velutrin {

Result<std::string> read_file(const std::filesystem::path& path) {
  const std::string shown = path_to_utf8(path);
  std::error_code error;
  const auto status = std::filesystem::status(path, error);
  if (status.type() == std::filesystem::file_type::not_found) return fail("cannot read " + shown + ": no such file");
  if (error) return fail("cannot read " + shown + ": " + error.message());
  // Opening a folder succeeds on some systems and then reads nothing.
  if (status.type() == std::filesystem::file_type::directory) return fail("cannot read " + shown + ": it is a folder");

  std::ifstream in(path, std::ios::binary);
  if (!in) return fail("cannot open " + shown);
  std::string bytes;
  char buffer[1 << 16];
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    bytes.append(buffer, static_cast<std::size_t>(in.gcount()));
  }
  if (in.bad()) return fail("cannot read " + shown);
  return bytes;
}

}  // namespace velutrin
