// The statistics queue file: a queue read from any text is saved in a form
// that reads back as the same queue (no member falls away on the way).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.h"
#include "statistics/event_queue.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velutrin;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto queue = statistics::parse_event_queue(text);
  if (!queue) {
    fuzz::check_error_is_clean(queue.error(), text);
    return 0;
  }
  const auto again = statistics::parse_event_queue(statistics::serialize_event_queue(*queue));
  fuzz::check(again.has_value() && *again == *queue, "a saved queue reads back as saved");
  return 0;
}
