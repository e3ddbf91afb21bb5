// The small parsers of the common layer, each on the same input: base64,
// RFC 3339 times, UUIDs and UTF-8. What parses is written back and parses
// to the same value; a written time reads back as the same time, to the
// precision it was written with.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/base64.h"
#include "common/rfc3339.h"
#include "common/utf.h"
#include "common/uuid.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velutrin;
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  if (const auto decoded = decode_base64(text)) {
    const auto again = decode_base64(encode_base64(*decoded));
    fuzz::check(again.has_value() && *again == *decoded, "base64 reads back what it wrote");
  }
  if (const auto time = parse_rfc3339(text)) {
    using std::chrono::floor;
    const auto millis = parse_rfc3339(format_rfc3339_utc_millis(*time));
    fuzz::check(millis.has_value() && *millis == floor<std::chrono::milliseconds>(*time),
                "a time written to the millisecond reads back as that time");
    const auto seconds = parse_rfc3339(format_rfc3339_utc_seconds(*time));
    fuzz::check(seconds.has_value() && *seconds == floor<std::chrono::seconds>(*time),
                "a time written to the second reads back as that time");
    for (const auto offset : {std::chrono::seconds(0), std::chrono::seconds(5 * 3600 + 1800),
                              std::chrono::seconds(-8 * 3600)}) {
      const auto local = parse_rfc3339(format_rfc3339_local(*time, offset));
      // A time within a day of the ends of the calendar may have no local
      // text that parses; one that parses is the same time.
      fuzz::check(!local.has_value() || *local == *time, "a time written in local time reads back as that time");
    }
  }
  if (const auto uuid = parse_uuid(text)) {
    fuzz::check(parse_uuid(format_uuid(*uuid)) == uuid, "a written UUID parses to itself");
  }
  if (is_valid_utf8(text)) {
    fuzz::check(utf16_to_utf8(utf8_to_utf16(text)) == text, "valid UTF-8 survives UTF-16");
    fuzz::check(utf32_to_utf8(utf8_to_utf32(text)) == text, "valid UTF-8 survives UTF-32");
  }
  return 0;
}
