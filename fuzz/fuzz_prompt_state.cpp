// The double-Shift prompt state file: what parses is written and parses to
// the same state.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "autoswitch/prompt_state_file.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velutrin;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto state = autoswitch::parse_prompt_state(text);
  if (!state) {
    fuzz::check_error_is_clean(state.error(), text);
    return 0;
  }
  const auto again = autoswitch::parse_prompt_state(autoswitch::format_prompt_state(*state));
  fuzz::check(again.has_value() && *again == *state, "a written prompt state reads back as written");
  return 0;
}
