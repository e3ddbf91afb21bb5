#include "platform/error_code_text.h"

#include "platform/windows/error_text.h"

namespace velutrin::platform {

std::string error_code_text(const std::error_code& error) {
  // Only the system's own codes need the wide call; the generic ones are
  // the runtime library's fixed English texts.
  std::string message = error.category() == std::system_category()
                             ? windows::win32_message(static_cast<unsigned long>(error.value()))
                             : error.message();
  if (message.empty()) message = "system error";
  return message + " (" + std::to_string(error.value()) + ")";
}

}  // namespace velutrin::platform
