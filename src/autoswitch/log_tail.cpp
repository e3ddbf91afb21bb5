#include "autoswitch/log_tail.h"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <system_error>

#include "common/path_text.h"
#include "common/utf.h"

namespace velutrin::autoswitch {
namespace {

constexpr std::size_t kTailBlock = 16 * 1024;

// The bytes from `offset` to the end.
std::string read_from(std::ifstream& file, std::uintmax_t offset, std::uintmax_t size) {
  std::string bytes(static_cast<std::size_t>(size - offset), '\0');
  file.seekg(static_cast<std::streamoff>(offset));
  file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!file) return {};
  return bytes;
}

}  // namespace

std::string last_pieces(std::string_view text, std::size_t pieces) {
  pieces = std::max<std::size_t>(pieces, 1);
  // The start of the last n pieces is just after the n-th line feed from the end.
  std::size_t start = text.size();
  for (std::size_t found = 0; found < pieces; ++found) {
    if (start == 0) return std::string(text);
    const std::size_t feed = text.rfind('\n', start - 1);
    if (feed == std::string_view::npos) return std::string(text);
    if (found + 1 == pieces) return std::string(text.substr(feed + 1));
    start = feed;
  }
  return std::string(text);
}

std::string read_log_tail(const std::filesystem::path& path, std::size_t pieces) {
  pieces = std::max<std::size_t>(pieces, 1);
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  if (error) return {};
  std::ifstream file(path, std::ios::binary);
  if (!file) return {};
  // Read backwards until enough line feeds are in hand, so a long log costs
  // only its end.
  const std::uintmax_t floor = size > kLogSizeLimit ? size - kLogSizeLimit : 0;
  std::uintmax_t offset = size;
  std::string bytes;
  for (;;) {
    offset = offset - floor > kTailBlock ? offset - kTailBlock : floor;
    bytes = read_from(file, offset, size);
    if (bytes.size() != size - offset) return {};
    if (offset == floor || static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n')) > pieces) break;
  }
  std::string tail = last_pieces(bytes, pieces);
  if (!is_valid_utf8(tail)) return {};
  return tail;
}

std::string read_log_text(const std::filesystem::path& path) { return read_log_tail(path, SIZE_MAX); }

Status append_log_line(const std::filesystem::path& path, std::string_view line, std::uintmax_t limit) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  if (!error && size > 0 && size + line.size() + 1 > limit) {
    std::filesystem::path rotated = path;
    rotated += ".1";
    std::filesystem::rename(path, rotated, error);
    if (error) std::filesystem::remove(path, error);
  }
  // C streams keep the system's reason for a failure in errno; the user
  // sees that text.
  const auto system_error = [] { return std::error_code(errno != 0 ? errno : EIO, std::generic_category()).message(); };
  errno = 0;
  std::ofstream file(path, std::ios::binary | std::ios::app);
  if (!file) return fail(system_error());
  file << line << '\n';
  file.flush();
  if (!file) return fail(system_error());
  return ok();
}

}  // namespace velutrin::autoswitch
