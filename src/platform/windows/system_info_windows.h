// The real system description on Windows.
#pragma once

#include <memory>

#include "platform/system_info.h"

namespace velutrin::platform::windows {

[[nodiscard]] std::unique_ptr<SystemInfo> make_system_info();

}  // namespace velutrin::platform::windows
