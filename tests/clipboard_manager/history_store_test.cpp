#include "clipboard_manager/history_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <fstream>

#include "clipboard_manager/content_id.h"
#include "clipboard_manager/entry_summary.h"
#include "clipboard_manager/history_file.h"
#include "clipboard_manager/local_timestamp.h"
#include "common/file_read.h"
#include "platform/png_codec.h"
#include "temp_folder/temp_folder.h"

namespace velutrin::clipboard_manager {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

class SteppingClock final : public Clock {
 public:
  [[nodiscard]] Millis monotonic() const override { return Millis(0); }
  [[nodiscard]] WallTime wall() const override { return WallTime(seconds(1'767'225'600 + ticks_++)); }

 private:
  mutable long long ticks_{0};
};

platform::RgbaImage image_of(std::uint32_t width, std::uint32_t height, std::uint8_t shade) {
  return {width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 4, shade)};
}

void write(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

class HistoryStore : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(store.prepare_folders()); }

  ClipboardHistoryStore make_store() {
    return ClipboardHistoryStore({folder.path(), clock, [](WallTime) { return hours(3); }, [this] { ++refreshes; }});
  }

  test_support::TempFolder folder;
  SteppingClock clock;
  std::atomic<int> refreshes{0};
  ClipboardHistoryStore store{{folder.path(), clock, [](WallTime) { return hours(3); }, [this] { ++refreshes; }}};
};

TEST(ContentId, HashesEveryByte) {
  EXPECT_EQ(fnv1a32(""), 0x811c9dc5U);
  EXPECT_EQ(fnv1a32("a"), 0xe40c292cU);
  EXPECT_EQ(fnv1a32("foobar"), 0xbf9cf968U);
  EXPECT_EQ(clipboard_content_id("T:", "foobar"), "T:bf9cf968-6");
  EXPECT_EQ(clipboard_content_id("I:", std::string(24, '\0')).substr(0, 2), "I:");
  EXPECT_TRUE(clipboard_content_id("I:", std::string(24, '\0')).ends_with("-24"));
  // Contents that agree in their first 64 KiB are still different.
  const std::string a = std::string(65537, 'x');
  std::string b = a;
  b.back() = 'y';
  EXPECT_NE(clipboard_content_id("I:", a), clipboard_content_id("I:", b));
  EXPECT_TRUE(is_valid_content_id("T:0123abcd-5"));
  for (const char* bad : {"T:0123ABCD-5", "X:0123abcd-5", "T:0123abcd-", "T:0123abcd-5/..", "../../etc/passwd",
                          "I:0123abcd-123456789012345678901"}) {
    EXPECT_FALSE(is_valid_content_id(bad)) << bad;
  }
}

TEST(EntrySummary, Table) {
  const std::string cyrillic_181 = [] {
    std::string text;
    for (int i = 0; i < 181; ++i) text += "ж";
    return text;
  }();
  std::string cyrillic_177;
  for (int i = 0; i < 177; ++i) cyrillic_177 += "ж";
  const std::pair<std::string, std::string> cases[] = {
      {"a\r\nb\tc   d", "a b c d"},
      {std::string(180, 'x'), std::string(180, 'x')},
      {std::string(181, 'x'), std::string(177, 'x') + "..."},
      {cyrillic_181, cyrillic_177 + "..."},
      {"a\u00A0b\u3000c", "a b c"},
      {" \n\t ", ""},
  };
  for (const auto& [text, summary] : cases) EXPECT_EQ(summarize_clipboard_text(text), summary) << text;
  EXPECT_EQ(summarize_clipboard_image(2, 3), "[image] 2x3 (24 bytes)");
}

TEST(LocalTimestamp, Table) {
  const WallTime base{seconds(1'767'225'600)};  // 2026-01-01T00:00:00Z
  struct Case {
    nanoseconds fraction;
    seconds offset;
    std::string text;
  };
  const Case cases[] = {
      {nanoseconds(0), hours(0), "2026-01-01T00:00:00+00:00"},
      {milliseconds(120), hours(3), "2026-01-01T03:00:00.120+03:00"},
      {microseconds(1500), hours(0), "2026-01-01T00:00:00.001500+00:00"},
      {nanoseconds(1), hours(0), "2026-01-01T00:00:00.000000001+00:00"},
      {nanoseconds(0), -(hours(5) + minutes(30)), "2025-12-31T18:30:00-05:30"},
  };
  for (const Case& item : cases) {
    EXPECT_EQ(format_local_timestamp(base + duration_cast<WallTime::duration>(item.fraction), item.offset), item.text);
  }
}

TEST_F(HistoryStore, FileRoundTripsByteForByte) {
  store.load();
  store.add_text("first \"quoted\"\n");
  store.add_image(image_of(2, 3, 7));
  const std::string bytes = read_file(store.history_path()).value();
  EXPECT_EQ(bytes.front(), '[');
  EXPECT_EQ(bytes.back(), ']');
  const auto decoded = decode_history(bytes);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(*decoded, store.entries());
  EXPECT_EQ(encode_history(*decoded), bytes);
  ASSERT_EQ(store.entries().size(), 2U);
  const ClipboardEntry image = store.entries()[0];
  EXPECT_EQ(image.kind, "image");
  EXPECT_EQ(image.summary, "[image] 2x3 (24 bytes)");
  EXPECT_EQ(image.timestamp, "2026-01-01T03:00:01+03:00");
  EXPECT_EQ(fs::path(image.content).filename().string(), "I_" + image.id.substr(2) + ".png");
  EXPECT_EQ(platform::decode_png(read_file(image.content).value()).value(), image_of(2, 3, 7));

  ClipboardHistoryStore again = make_store();
  again.load();
  EXPECT_EQ(again.entries(), store.entries());
  EXPECT_EQ(read_file(store.history_path()).value(), bytes) << "a clean load does not rewrite the file";
}

TEST_F(HistoryStore, UnreadableFilesAreKeptAsideAndReplacedByTheNextAdd) {
  const std::string cases[] = {
      R"([{"id":"T:00000000-1","timestamp":"t","kind":"text","content":"x"}])",
      R"([{"id":"T:00000000-1","timestamp":"t","kind":"text","content":"x","summary":5}])",
      R"({"entries":[]})",
      R"([{"id":"T:00000000-1","timest)",
  };
  for (const std::string& bad : cases) {
    write(store.history_path(), bad);
    fs::remove(fs::path(store.history_path()).concat(".bad"));
    store.load();
    EXPECT_TRUE(store.entries().empty()) << bad;
    EXPECT_EQ(read_file(fs::path(store.history_path()).concat(".bad")).value(), bad);
    store.add_text("new");
    EXPECT_EQ(store.entries().size(), 1U);
  }
  write(store.history_path(), R"([{"id":"T:00000000-1","extra":1,"timestamp":"t","kind":"text","content":"x","summary":"x"}])");
  store.load();
  ASSERT_EQ(store.entries().size(), 1U);
  EXPECT_EQ(store.entries()[0].content, "x");
}

TEST_F(HistoryStore, AFileSetAsideKeepsThePicturesItNames) {
  const fs::path picture = store.images_folder() / "I_0123abcd-24.png";
  write(picture, "png");
  write(store.history_path(), R"([{"id":"I:0123abcd-24","timestamp":"t","kind":"image","content":)");
  store.load();
  EXPECT_TRUE(fs::exists(fs::path(store.history_path()).concat(".bad")));
  EXPECT_TRUE(fs::exists(picture)) << "the set-aside file still names it";
}

TEST_F(HistoryStore, AFileThatCannotBeReadIsLeftAloneAndNotWrittenOver) {
  // Too large to read (sparse, so it costs no disk): the same as a file a
  // lock or its rights keep from us for now.
  {
    std::ofstream(store.history_path(), std::ios::binary) << "[";
  }
  fs::resize_file(store.history_path(), kHistoryFileMaxBytes + 1);
  const fs::path picture = store.images_folder() / "I_0123abcd-24.png";
  write(picture, "png");
  store.load();
  store.add_text("copied while the history could not be read");
  // The copy is listed for this session only; the page tells why.
  EXPECT_EQ(store.entries().size(), 1U);
  EXPECT_TRUE(store.unreadable_reason().has_value());
  EXPECT_EQ(fs::file_size(store.history_path()), kHistoryFileMaxBytes + 1) << "the user's history was written over";
  EXPECT_FALSE(fs::exists(fs::path(store.history_path()).concat(".bad")));
  EXPECT_TRUE(fs::exists(picture));
}

TEST_F(HistoryStore, LoadDropsDuplicatesBadIdsAndEntriesPastTheCapAndOrphanPngs) {
  std::vector<ClipboardEntry> entries;
  for (int i = 0; i < 120; ++i) {
    const std::string text = "text " + std::to_string(i);
    entries.push_back({clipboard_content_id("T:", text), "t", "text", text, text});
  }
  entries.insert(entries.begin() + 1, entries[0]);                                  // a duplicate id
  entries.insert(entries.begin() + 2, {"../../../victim", "t", "image", "/etc/passwd", "s"});  // a crafted id
  write(store.history_path(), encode_history(entries));
  const fs::path orphan = store.images_folder() / "I_0123abcd-24.png";
  const fs::path foreign = store.images_folder() / "notes.txt";
  write(orphan, "png");
  write(foreign, "mine");

  store.load();
  const auto loaded = store.entries();
  ASSERT_EQ(loaded.size(), 100U);
  EXPECT_EQ(loaded[0].content, "text 0");
  EXPECT_EQ(loaded[1].content, "text 1");
  EXPECT_EQ(loaded[99].content, "text 99");
  EXPECT_FALSE(fs::exists(orphan));
  EXPECT_TRUE(fs::exists(foreign));
  EXPECT_EQ(decode_history(read_file(store.history_path()).value())->size(), 100U) << "the file shrank";
}

// The data folder moved, or the same folder written another way: the
// pictures in history_images are the user's all the same.
TEST_F(HistoryStore, ImagesSurviveAnotherSpellingOfTheDataFolder) {
  store.load();
  store.add_image(image_of(1, 1, 5));
  const ClipboardEntry image = store.entries()[0];
  const fs::path picture = store.images_folder() / ("I_" + image.id.substr(2) + ".png");
  ASSERT_TRUE(fs::exists(picture));
  const std::string name = picture.filename().string();
  std::string upper_case = picture.string();
  for (char& c : upper_case) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  std::string back_slashes = picture.string();
  std::ranges::replace(back_slashes, '/', '\\');
  const std::string spellings[] = {
      "/some/old/data/folder/history_images/" + name,
      (folder.path() / "." / "history_images" / name).string(),
      folder.path().string() + "//history_images//" + name,
      back_slashes,
      upper_case.substr(0, upper_case.size() - name.size()) + name,
      "C:\\Users\\\u0410\u043d\u043d\u0430\\AppData\\history_images\\" + name,
  };
  for (const std::string& stored : spellings) {
    ClipboardEntry moved = image;
    moved.content = stored;
    write(store.history_path(), encode_history({moved}));
    ClipboardHistoryStore again = make_store();
    again.load();
    EXPECT_TRUE(fs::exists(picture)) << "deleted for the stored path " << stored;
    ASSERT_EQ(again.entries().size(), 1U);
    EXPECT_EQ(again.image_file(again.entries()[0]), picture) << stored;
    EXPECT_EQ(again.entries()[0].content, picture.string()) << "the entry names the picture where it is now";
  }
}

TEST_F(HistoryStore, AddsMoveRepeatsToTheTopAndEvictTheOldestWithItsPng) {
  store.load();
  store.add_image(image_of(1, 1, 1));
  const ClipboardEntry oldest = store.entries()[0];
  ASSERT_TRUE(fs::exists(oldest.content));
  for (int i = 0; i < 99; ++i) store.add_text("entry " + std::to_string(i));
  ASSERT_EQ(store.entries().size(), 100U);
  store.add_text("entry 94");  // at index 5
  EXPECT_EQ(store.entries().size(), 100U);
  EXPECT_EQ(store.entries()[0].content, "entry 94");
  EXPECT_EQ(store.entries()[5].content, "entry 93");
  store.add_text("the 101st");
  EXPECT_EQ(store.entries().size(), 100U);
  EXPECT_FALSE(store.find(oldest.id));
  EXPECT_FALSE(fs::exists(oldest.content));

  const int before = refreshes.load();
  store.add_text("  \n");
  store.add_image({2, 2, std::vector<std::uint8_t>(15, 0)});
  EXPECT_EQ(refreshes.load(), before) << "a blank text and a short image change nothing and tell no page";
}

TEST_F(HistoryStore, DeletesTouchOnlyTheEntrysOwnImageFile) {
  store.load();
  store.add_image(image_of(1, 2, 9));
  store.add_text("text");
  const auto entries = store.entries();
  EXPECT_EQ(store.remove("T:nope-1").error(), "Entry not found");
  ASSERT_TRUE(store.remove(entries[1].id));
  EXPECT_FALSE(fs::exists(entries[1].content));

  // A file that names another path as an image's content steers no delete.
  const fs::path victim = folder.path() / "victim.txt";
  write(victim, "keep me");
  const std::string id = clipboard_content_id("I:", "pixels");
  write(store.history_path(), encode_history({{id, "t", "image", victim.string(), "s"}}));
  store.load();
  EXPECT_EQ(store.image_file(store.entries()[0]), std::nullopt);
  ASSERT_TRUE(store.remove(id));
  EXPECT_TRUE(fs::exists(victim));
}

TEST_F(HistoryStore, BeforeLoadAnAddOnlyRefreshesAndLastIdIsNoted) {
  store.add_text("early");
  EXPECT_EQ(refreshes.load(), 1);
  EXPECT_FALSE(fs::exists(store.history_path()));
  EXPECT_TRUE(store.note_content_id("T:00000000-1"));
  EXPECT_FALSE(store.note_content_id("T:00000000-1"));
  EXPECT_TRUE(store.note_content_id("T:00000000-2"));
  EXPECT_TRUE(store.note_content_id("T:00000000-1"));
  store.forget_content_id();
  EXPECT_TRUE(store.note_content_id("T:00000000-1"));
}

}  // namespace
}  // namespace velutrin::clipboard_manager
