#include "platform/error_code_text.h"

namespace velutrin::platform {

// Linux gives UTF-8 texts (or plain ASCII in the C locale).
std::string error_code_text(const std::error_code& error) {
  return error.message() + " (" + std::to_string(error.value()) + ")";
}

}  // namespace velutrin::platform
