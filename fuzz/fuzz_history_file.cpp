// The clipboard history file: what decodes is written and decodes to the
// same entries.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "clipboard_manager/history_file.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velutrin;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto entries = clipboard_manager::decode_history(text);
  if (!entries) {
    fuzz::check_error_is_clean(entries.error(), text);
    return 0;
  }
  const auto again = clipboard_manager::decode_history(clipboard_manager::encode_history(*entries));
  fuzz::check(again.has_value() && *again == *entries, "a written history reads back as written");
  return 0;
}
