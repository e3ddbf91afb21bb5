#include "path_io_errors.h"

// The replacements below keep the C library's own declarations of open()
// from being inline wrappers.
#undef _FORTIFY_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <string>

namespace {

// The failing path, set before it is published and cleared before it is
// freed; readers on any thread see either none or a whole one.
std::atomic<const std::string*> failing_path{nullptr};
std::atomic<int> failing_errno{0};

bool fails(const char* path) {
  const std::string* armed = failing_path.load(std::memory_order_acquire);
  return path != nullptr && armed != nullptr && *armed == path;
}

template <typename Function>
Function next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

mode_t mode_argument(int flags, va_list arguments) {
  return (flags & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(arguments, unsigned)) : 0;
}

}  // namespace

namespace velutrin::test_support {

PathIoErrors::PathIoErrors(const std::filesystem::path& path, int error) {
  failing_errno.store(error, std::memory_order_relaxed);
  failing_path.store(new std::string(path.string()), std::memory_order_release);
}

PathIoErrors::~PathIoErrors() { delete failing_path.exchange(nullptr, std::memory_order_acq_rel); }

}  // namespace velutrin::test_support

namespace {

// The call to `name` for any other path; -1 with the failing errno for it.
template <typename Function, typename... Arguments>
int unless_failing(const char* name, const char* path, Arguments... arguments) {
  if (fails(path)) {
    errno = failing_errno.load(std::memory_order_relaxed);
    return -1;
  }
  // Looked up at each call: open and open64 share one type, so one cached
  // pointer per instantiation would not do, and a test makes few calls.
  return next<Function>(name)(path, arguments...);
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = mode_argument(flags, arguments);
  va_end(arguments);
  return unless_failing<int (*)(const char*, int, ...)>("open", path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = mode_argument(flags, arguments);
  va_end(arguments);
  return unless_failing<int (*)(const char*, int, ...)>("open64", path, flags, mode);
}

int lstat(const char* path, struct stat* info) {
  return unless_failing<int (*)(const char*, struct stat*)>("lstat", path, info);
}

int lstat64(const char* path, struct stat64* info) {
  return unless_failing<int (*)(const char*, struct stat64*)>("lstat64", path, info);
}

int stat(const char* path, struct stat* info) {
  return unless_failing<int (*)(const char*, struct stat*)>("stat", path, info);
}

int stat64(const char* path, struct stat64* info) {
  return unless_failing<int (*)(const char*, struct stat64*)>("stat64", path, info);
}

}  // extern "C"
