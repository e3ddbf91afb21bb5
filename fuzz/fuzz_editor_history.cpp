// The AI editor's history file, compact and pretty: what parses is written
// and parses to the same entries.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "api/editor_history.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velutrin;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto entries = api::parse_editor_history(text);
  if (!entries) return 0;
  for (const bool pretty : {false, true}) {
    const auto again = api::parse_editor_history(api::editor_history_json(*entries, pretty));
    fuzz::check(again.has_value() && *again == *entries, "a written editor history reads back as written");
  }
  return 0;
}
