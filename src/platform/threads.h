// The machine's threads: a Spawner that names its threads and honours the
// requested stack size.
#pragma once

#include <memory>

#include "common/spawner.h"

namespace velutrin::platform {

[[nodiscard]] std::unique_ptr<Spawner> make_system_spawner();

}  // namespace velutrin::platform
