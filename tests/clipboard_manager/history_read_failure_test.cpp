// A clipboard history the disk cannot read right now (an input/output error
// on the file, a stale network share) is no missing history: its pictures
// stay, nothing is written over it, and what the user copies meanwhile is
// kept until it can be read.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include "clipboard_manager/content_id.h"
#include "clipboard_manager/history_store.h"
#include "common/file_read.h"
#include "path_io_errors.h"
#include "temp_folder/temp_folder.h"

namespace velutrin::clipboard_manager {
namespace {

namespace fs = std::filesystem;

class StoppedClock final : public Clock {
 public:
  [[nodiscard]] Millis monotonic() const override { return Millis(0); }
  [[nodiscard]] WallTime wall() const override { return WallTime(std::chrono::seconds(1'767'225'600)); }
};

// A store over `folder` as a session of the program makes it.
std::unique_ptr<ClipboardHistoryStore> store_in(const test_support::TempFolder& folder, const Clock& clock) {
  return std::make_unique<ClipboardHistoryStore>(
      HistoryStoreDeps{folder.path(), clock, [](WallTime) { return std::chrono::hours(0); }, [] {}});
}

TEST(ClipboardHistoryReadFailure, ThePicturesStayAndNothingIsWrittenOverTheHistory) {
  for (const int error : {EIO, ESTALE}) {
    SCOPED_TRACE(std::strerror(error));
    const test_support::TempFolder folder;
    const StoppedClock clock;
    const auto make_store = [&] { return store_in(folder, clock); };
    auto store = make_store();
    ASSERT_TRUE(store->prepare_folders());
    const fs::path picture = store->images_folder() / "I_0123abcd-24.png";
    std::ofstream(picture, std::ios::binary) << "png";
    const std::string history = R"([{"id":"I:0123abcd-24","timestamp":"t","kind":"image","content":")" +
                                picture.generic_string() + R"json(","summary":"[image] 2x3 (24 bytes)"}])json";
    std::ofstream(store->history_path(), std::ios::binary) << history;

    {
      const test_support::PathIoErrors failing(store->history_path(), error);
      store->load();
      store->add_text("copied while the history could not be read");
    }
    EXPECT_TRUE(fs::exists(picture)) << "a picture of the user's history was removed";
    EXPECT_EQ(read_file(store->history_path()).value_or(""), history) << "the user's history was written over";

    // The next session reads it.
    store = make_store();
    store->load();
    EXPECT_EQ(store->entries().size(), 1U);
  }
}

// The user goes on copying meanwhile: what they copy is listed for this
// session, and once the file reads again it joins the saved history.
TEST(ClipboardHistoryReadFailure, CopiesAreListedMeanwhileAndJoinTheHistoryOnceItReads) {
  for (const int error : {EIO, ESTALE}) {
    SCOPED_TRACE(std::strerror(error));
    const test_support::TempFolder folder;
    const StoppedClock clock;
    const auto make_store = [&] { return store_in(folder, clock); };
    auto store = make_store();
    ASSERT_TRUE(store->prepare_folders());
    const std::string saved =
        R"([{"id":"T:0123abcd-5","timestamp":"t","kind":"text","content":"saved","summary":"saved"},{"id":")" +
        clipboard_content_id("T:", "deleted") +
        R"(","timestamp":"t","kind":"text","content":"deleted","summary":"deleted"}])";
    std::ofstream(store->history_path(), std::ios::binary) << saved;

    {
      const test_support::PathIoErrors failing(store->history_path(), error);
      store->load();
      store->add_text("first copy");
      store->add_text("second copy");
      const auto listed = store->entries();
      ASSERT_EQ(listed.size(), 2U) << "the copies of the session were not kept";
      EXPECT_EQ(listed[0].content, "second copy");
      // Copied again and deleted meanwhile: it stays deleted when the file joins.
      store->add_text("deleted");
      ASSERT_TRUE(store->remove(store->entries()[0].id));
      EXPECT_EQ(store->unreadable_reason().value_or("").find("clipboard_history.json") != std::string::npos, true)
          << store->unreadable_reason().value_or("<no reason>");
      ASSERT_TRUE(store->remove(listed[1].id));
    }
    EXPECT_EQ(read_file(store->history_path()).value_or(""), saved) << "the user's history was written over";

    store->add_text("copied once the disk answered");
    EXPECT_FALSE(store->unreadable_reason().has_value());
    std::vector<std::string> contents;
    for (const ClipboardEntry& entry : store->entries()) contents.push_back(entry.content);
    EXPECT_EQ(contents, (std::vector<std::string>{"copied once the disk answered", "second copy", "saved"}));

    store = make_store();
    store->load();
    EXPECT_EQ(store->entries().size(), 3U) << "the joined history was not saved";
  }
}

}  // namespace
}  // namespace velutrin::clipboard_manager
