// Web addresses and the clipboard's clean-up: a written address parses to
// itself, a cleaned text is UTF-8 and cleaning it again changes nothing, and
// the clean-up changes only the query: trimming drops it whole, the tracking
// clean-up drops tracking pairs and keeps every other pair byte for byte, in
// its order.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "clipboard_manager/url_cleanup.h"
#include "clipboard_manager/web_address.h"
#include "common/unicode.h"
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

    const auto before = parse_web_address(unicode::trim(text));
    const auto after = parse_web_address(unicode::trim(*cleaned));
    fuzz::check(before.has_value() && after.has_value(), "a cleaned address is an address");
    fuzz::check(before->scheme == after->scheme && before->username == after->username &&
                    before->password == after->password && before->host == after->host &&
                    before->port == after->port && before->path == after->path && before->fragment == after->fragment,
                "the clean-up changes only the query");
    if (switches.trim_query) {
      fuzz::check(!after->query.has_value(), "trimming drops the whole query");
      continue;
    }
    std::vector<std::string_view> kept;
    const std::string query_text = before->query.value_or("");
    const std::string_view query = query_text;
    for (std::size_t start = 0; start <= query.size();) {
      const std::size_t end = std::min(query.find('&', start), query.size());
      const std::string_view pair = query.substr(start, end - start);
      start = end + 1;
      if (pair.empty()) continue;
      const auto read = parse_form_query(pair);
      if (read.size() == 1 && is_tracking_query_param(read.front().name)) continue;
      kept.push_back(pair);
    }
    std::string expected;
    for (const std::string_view pair : kept) expected += (expected.empty() ? "" : "&") + std::string(pair);
    fuzz::check(kept.empty() ? !after->query.has_value() : after->query == expected,
                "the tracking clean-up keeps every other pair byte for byte, in its order");
  }
  return 0;
}
