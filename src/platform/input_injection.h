// Injecting keyboard and mouse input into the session (SendInput).
#pragma once

#include <cstdint>
#include <span>

#include "platform/input_types.h"

namespace velutrin::platform {

struct SendInputResult {
  std::uint32_t accepted{0};  // events the system took, from the first on
  OsError error;              // the system's last error when accepted < count
};

class InputInjection {
 public:
  virtual ~InputInjection() = default;
  // Sends the records as one call: the system keeps them together, in order,
  // and stamps every event as injected. Each record's extra information
  // reaches the low-level hooks unchanged.
  virtual SendInputResult send_input(std::span<const InputRecord> records) = 0;
};

}  // namespace velutrin::platform
