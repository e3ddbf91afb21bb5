// When the user last gave input to the session.
#pragma once

#include <cstdint>
#include <optional>

namespace velutrin::platform {

class LastInput {
 public:
  virtual ~LastInput() = default;
  // GetLastInputInfo: the tick (GetTickCount, 32-bit milliseconds) of the last
  // input event of the session, injected input included.
  [[nodiscard]] virtual std::optional<std::uint32_t> last_input_tick() = 0;
  // GetTickCount: milliseconds since the system started, wrapping at 2^32.
  [[nodiscard]] virtual std::uint32_t tick_count() = 0;
};

}  // namespace velutrin::platform
