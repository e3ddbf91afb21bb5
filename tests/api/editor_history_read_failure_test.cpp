// An editor history the disk cannot read right now (an input/output error,
// a stale network share) is no empty history: the next entry is refused and
// nothing is written over the user's entries.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "api/editor_history.h"
#include "common/clock.h"
#include "config_test_ports.h"
#include "path_io_errors.h"
#include "platform/user_data_files.h"

namespace velutrin::api {
namespace {

class StoppedClock final : public Clock {
 public:
  [[nodiscard]] Millis monotonic() const override { return Millis(0); }
  [[nodiscard]] WallTime wall() const override { return WallTime(std::chrono::seconds(1767225600)); }
};

TEST(EditorHistoryReadFailure, AnEntryIsRefusedAndTheFileKeepsTheUsersEntries) {
  const config::testing::TempFolder folder;
  const StoppedClock clock;
  int ids = 0;
  EditorHistory history(folder.path(), EditorHistoryPorts{clock,
                                                          [](WallTime) -> Result<std::chrono::seconds> {
                                                            return std::chrono::seconds(0);
                                                          },
                                                          [&ids]() -> Result<std::string> {
                                                            return "00000000-0000-4000-8000-00000000000" +
                                                                   std::to_string(++ids % 10);
                                                          }});
  ASSERT_TRUE(history.append(0, 0, "the user's first text").has_value());
  const auto kept = platform::read_user_data_file(history.path(), std::size_t{1} << 20);
  ASSERT_TRUE(kept.has_value());

  for (const int error : {EIO, ESTALE}) {
    SCOPED_TRACE(std::strerror(error));
    Result<std::vector<EditorHistoryEntry>> appended = fail("not run");
    {
      const test_support::PathIoErrors failing(history.path(), error);
      appended = history.append(0, 0, "a second text");
      // The editor is told why its list is empty.
      const auto problem = history.read_problem();
      ASSERT_TRUE(problem.has_value()) << "an unreadable history was shown as an empty one";
      EXPECT_TRUE(problem->starts_with(kEditorHistoryUnreadableError)) << *problem;
    }
    EXPECT_FALSE(history.read_problem().has_value());
    ASSERT_FALSE(appended.has_value()) << "the entry was written over a history that could not be read";
    // The editor tells the user why by these words.
    EXPECT_TRUE(appended.error().starts_with(kEditorHistoryUnreadableError)) << appended.error();
    EXPECT_EQ(platform::read_user_data_file(history.path(), std::size_t{1} << 20).value_or(""), *kept);
  }
  const auto after = history.append(0, 0, "a second text");
  ASSERT_TRUE(after.has_value()) << after.error();
  EXPECT_EQ(after->size(), 2U);
}

}  // namespace
}  // namespace velutrin::api
