// The update records on disk and the mirrors' index answer: what parses is
// written and parses to the same value (the reminder through its real file);
// an index answer is a newer release.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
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
  if (const auto reminder = updates::parse_reminder(text)) {
    // The reminder the program writes after showing the update at that time
    // reads back from its file as the time it returned: a day later, held at
    // the largest time rather than wrapping round.
    static const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("velutrin-fuzz-reminder-" + std::to_string(::getpid()) + ".json");
    const auto next = updates::write_update_reminder(file, *reminder);
    fuzz::check(next.has_value(), "a reminder can be written");
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    const std::int64_t expected =
        *reminder > kMax - updates::kReminderDelaySeconds ? kMax : *reminder + updates::kReminderDelaySeconds;
    fuzz::check(*next == expected, "the next reminder is a day later");
    const auto read = updates::read_update_reminder(file);
    fuzz::check(read.has_value() && *read == *next, "a written reminder reads back as written");
  }
  for (const int status : {200, 204}) {
    const auto answer = updates::parse_index_answer(status, text, "1.1.7");
    if (!answer || !*answer) continue;
    const auto newer = updates::parse_version_triple((*answer)->version);
    fuzz::check(newer.has_value() && *newer > *updates::parse_version_triple("1.1.7"),
                "an update is a version newer than the running one");
  }
  return 0;
}
