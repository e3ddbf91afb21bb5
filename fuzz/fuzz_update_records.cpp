// The update records on disk and the mirrors' index answer: what parses is
// written and parses to the same value; an index answer is a newer release.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.h"
#include "updates/update_index.h"
#include "updates/update_records.h"
#include "updates/version_triple.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velutrin;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (const auto context = updates::parse_pending_install(text)) {
    const auto again = updates::parse_pending_install(updates::pending_install_json(*context));
    fuzz::check(again.has_value() && *again == *context, "a written pending install reads back as written");
  } else {
    fuzz::check_error_is_clean(context.error(), text);
  }
  (void)updates::parse_reminder(text);
  for (const int status : {200, 204}) {
    const auto answer = updates::parse_index_answer(status, text, "1.1.7");
    if (!answer || !*answer) continue;
    const auto newer = updates::parse_version_triple((*answer)->version);
    fuzz::check(newer.has_value() && *newer > *updates::parse_version_triple("1.1.7"),
                "an update is a version newer than the running one");
  }
  return 0;
}
