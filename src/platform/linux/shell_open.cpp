#include "platform/shell_open.h"

namespace velutrin::platform {

Status shell_open(const std::filesystem::path&, const std::string&) {
  return fail("the Windows installer cannot be started on this system");
}

}  // namespace velutrin::platform
