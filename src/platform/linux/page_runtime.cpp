// WebKitGTK is linked into the program itself, so the Linux build can always
// show page windows where there is a display.
#include "platform/native_host.h"

namespace velutrin::platform {

std::optional<std::string> page_windows_unavailable() { return std::nullopt; }

}  // namespace velutrin::platform
