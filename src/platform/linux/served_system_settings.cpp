#include "platform/served_system_settings.h"

namespace velutrin::platform {

// The device tree and the registry of this build are the simulated Windows
// session's (see make_device_tree, make_user_registry).
ServedSystemSettings served_system_settings() {
  return ServedSystemSettings{.touchpad_block = false, .accessibility_shortcut_policy = false};
}

}  // namespace velutrin::platform
