// Makes every open, stat and lstat of one path fail with an errno the disk or a
// network share gives (EIO, ESTALE), for as long as it lives: the file is
// there, and this system cannot tell what it holds. The calls are replaced
// for the whole test binary (the program's own opens and the standard
// library's status queries alike); other paths pass through untouched. One
// at a time.
#pragma once

#include <filesystem>

namespace velutrin::test_support {

class PathIoErrors {
 public:
  PathIoErrors(const std::filesystem::path& path, int error);
  ~PathIoErrors();
  PathIoErrors(const PathIoErrors&) = delete;
  PathIoErrors& operator=(const PathIoErrors&) = delete;
};

}  // namespace velutrin::test_support
