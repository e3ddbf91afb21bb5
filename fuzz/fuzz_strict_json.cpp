// The strict JSON reader: accepted documents survive a write and a second
// read unchanged; errors never show a value.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/json_write.h"
#include "common/strict_json.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velutrin;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto parsed = parse_strict_json(text);
  if (!parsed) {
    fuzz::check_error_is_clean(parsed.error(), text);
    return 0;
  }
  const auto again = parse_strict_json(to_compact_json(*parsed));
  fuzz::check(again.has_value() && *again == *parsed, "a written document reads back as written");
  return 0;
}
