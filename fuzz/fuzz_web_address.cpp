// Web addresses and the clipboard's clean-up: a written address parses to
// itself, a cleaned text is UTF-8 and cleaning it again changes nothing.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "clipboard_manager/url_cleanup.h"
#include "clipboard_manager/web_address.h"
#include "common/utf.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velutrin;
  using namespace velutrin::clipboard_manager;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (const auto address = parse_web_address(text)) {
    const std::string written = serialize_web_address(*address);
    const auto again = parse_web_address(written);
    fuzz::check(again.has_value() && serialize_web_address(*again) == written, "a written address parses to itself");
  }
  for (const UrlCleanupSwitches switches : {UrlCleanupSwitches{.trim_query = true},
                                            UrlCleanupSwitches{.utm_cleanup = true}}) {
    const auto cleaned = clean_clipboard_url(text, switches);
    if (!cleaned) continue;
    fuzz::check(is_valid_utf8(*cleaned), "a cleaned address is UTF-8");
    fuzz::check(!clean_clipboard_url(*cleaned, switches).has_value(), "cleaning a cleaned address changes nothing");
  }
  return 0;
}
