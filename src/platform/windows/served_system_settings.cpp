#include "platform/served_system_settings.h"

namespace velutrin::platform {

ServedSystemSettings served_system_settings() { return ServedSystemSettings{}; }

}  // namespace velutrin::platform
